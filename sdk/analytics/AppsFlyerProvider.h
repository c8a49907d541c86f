#pragma once
// Starts the attribution SDK, supplies the customer user id, waits for the install's conversion
// data (10 s of real time at most), records the attribution source as the analytics user
// property "ad_network" and as the stored "RAVELIN_ad_source", forwards ad revenue and sends the
// SDK's version metadata. Lives on the child "AppsFlyerProvider" of "Ravelin"; the SDK's answers
// come from the platform thread and are handled on the main thread.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/events/CallbackList.h"

namespace ravelin {

// Conversion data: text keys, values as text (non-text JSON values in their JSON form).
using ConversionDataMap = std::map<std::string, std::string>;

class AppsFlyerProvider final : public engine::Component {
  public:
    static constexpr const char* ObjectName = "AppsFlyerProvider";
    static constexpr const char* AdSourceKey = "RAVELIN_ad_source";
    static constexpr double ConversionTimeoutSeconds = 10.0;
    // The version text of the ad-mediation plug-in, sent as "med".
    static constexpr const char* MediationPluginVersion = "7.9.0";

    bool hasGdprConsent = false;
    bool useCustomUserId = false;
    bool sdkStarted = false;
    engine::ConcurrentCallbackList<> ReceivedConversionData;
    bool HasConversionData = false;
    std::optional<ConversionDataMap> ConversionData;

    // Both keys are needed: without one the SDK is not started and the conversion is reported
    // unknown at once, so nothing waits for it.
    void Initialize(std::string_view appId, std::string_view devKey);
    void StartAppsFlyer();
    void SetCustomUserId(std::string_view customerId);
    void SetConsent(bool consent) { hasGdprConsent = consent; }
    void ChangeConsent(bool consent) { hasGdprConsent = consent; }
    void AttributeAndOpenStore(std::string_view appId, std::string_view campaign,
                               const std::map<std::string, std::string>& parameters);
    void SetUninstallToken(std::string_view token);
    void SendAdditionalData();
    // The attribution SDK's id of this install; empty before it was initialised.
    [[nodiscard]] std::string GetAppsFlyerId() const;
    // An in-app event without values.
    void SendEvent(std::string_view name);
    // One impression's revenue (US dollars) for the attribution SDK.
    void LogAdRevenue(std::string_view monetizationNetwork, std::string_view mediationNetwork,
                      double revenue, const std::map<std::string, std::string>& additional);

    // The SDK's callbacks (main thread).
    void onConversionDataSuccess(const std::string& conversionData);
    void onConversionDataFail(const std::string& error);
    void onAppOpenAttribution(const std::string& attributionData);
    void onAppOpenAttributionFailure(const std::string& error);
    void onInviteLinkGenerated(const std::string& link);
    void onInviteLinkGeneratedFailure(const std::string& error);
    void onOpenStoreLinkGenerated(const std::string& link);

    // The metadata SendAdditionalData passes on.
    [[nodiscard]] static std::map<std::string, std::string> AdditionalData();

  protected:
    void OnDestroy() override;

  private:
    engine::Routine ConversionTimeout();
    void FinishConversion();

    engine::CallbackToken coreInitialized_;
};

}  // namespace ravelin
