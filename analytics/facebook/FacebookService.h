/*
 * Presents the device's social SDK to game code as a framework service. Calls enter through
 * IFacebookService, and outcomes return through the callback passed with a request or through the
 * three callback lists owned here. The short log-in and graph overloads only fill in a default and
 * forward, so the longer overloads carry the actual work. Consent changes enter through a private
 * handler, which is why the declaration places this service after the consent service.
 */
#pragma once
// The Facebook service: starts the SDK from "facebook", applies the consent answers to it and
// forwards events to the device's social SDK. Its answers arrive on the platform thread and are
// handled on the main thread.
#include <memory>

#include "analytics/facebook/FacebookConfigNode.h"
#include "analytics/facebook/IFacebookService.h"
#include "framework/services/CoreService.h"
#include "privacy/consent/IConsentService.h"

namespace platform {
class SocialSandbox;
}

namespace tessary {

class FacebookService final : public CoreService<IFacebookService> {
  public:
    static constexpr const char* FullName = "tessary.FacebookService";

    // The list is returned by reference, so handlers are added to the service's own list, and the
    // reference is valid only while the service lives.
    [[nodiscard]] engine::CallbackList<>& SdkInitialized() override { return sdkInitialized_; }
    [[nodiscard]] engine::CallbackList<>& ViewWillShow() override { return viewWillShow_; }
    [[nodiscard]] engine::CallbackList<>& ViewClosed() override { return viewClosed_; }
    [[nodiscard]] bool IsSdkInitialized() const override;
    [[nodiscard]] bool IsLoggedIn() const override;
    void InitializeSdk() override;
    // Log-in without a stated kind asks for read permissions: FacebookLogin(p, cb) becomes
    // FacebookLogin(p, true, cb). Publishing permissions need the longer overload with false.
    void FacebookLogin(const std::vector<std::string>& permissions,
                       std::function<void(const LoginResult&)> callback) override {
        FacebookLogin(permissions, true, std::move(callback));
    }
    void FacebookLogin(const std::vector<std::string>& permissions, bool readPermission,
                       std::function<void(const LoginResult&)> callback) override;
    void FacebookLogout() override;
    void LogEvent(std::string_view logEventName) override;
    void LogEvent(std::string_view logEventName, std::optional<float> valueToSum,
                  const Parameters& parameters) override;
    void LogPurchase(float purchaseValue, std::string_view currency) override;
    void LogPurchase(float purchaseValue, std::string_view currency,
                     const Parameters& parameters) override;
    // Forwards with an empty form, so a request without fields takes the same path as one with
    // them.
    void GraphApiCall(std::string_view query, std::string_view httpMethod,
                      std::function<void(const GraphApiResult&)> callback) override {
        GraphApiCall(query, httpMethod, {}, std::move(callback));
    }
    void GraphApiCall(std::string_view query, std::string_view httpMethod,
                      const Parameters& formData,
                      std::function<void(const GraphApiResult&)> callback) override;
    void ShareLink(std::string_view link,
                   std::function<void(const ShareResult&)> callback) override;
    void Invite(std::string_view message,
                std::function<void(const InviteResult&)> callback) override;

    // The order matters because consent answers are applied to the SDK: IConsentService has to be
    // initialized before this service starts to use it.
    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Class<FacebookService, IFacebookService>(FullName)
            .InitializeAfterServices<IConsentService>();
    }

  protected:
    void OnInitialize() override;
    void OnDeinitialize() override;

  private:
    void OnInitComplete();
    void OnHidePellum(bool isPellumShown);
    void OnConsentStatusChanged(ConsentType type, ConsentStatus status);
    void Apply(ConsentType type, ConsentStatus status);
    // Runs `work` on the main thread while this service is alive.
    [[nodiscard]] std::function<void()> OnMain(std::function<void()> work) const;

    std::shared_ptr<FacebookConfigNode> configNode_ = std::make_shared<FacebookConfigNode>();
    // Null until assigned, and a plain pointer, so this class does not delete the SDK.
    platform::SocialSandbox* sdk_ = nullptr;  // the device's social SDK
    engine::CallbackList<> sdkInitialized_;
    engine::CallbackList<> viewWillShow_;
    engine::CallbackList<> viewClosed_;
    engine::CallbackToken consentToken_;
    // Released together with the service, so a weak_ptr made from it expires at that moment. A
    // stored copy of the shared_ptr would keep it from expiring.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tessary
