#pragma once
// The consent service: keeps the answers through the configured back-end, asks for missing ones
// through the configured views (one after another, in priority order) and announces changes.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/services/CoreService.h"
#include "privacy/consent/ConsentConfigNode.h"
#include "privacy/consent/ConsentStatusController.h"
#include "privacy/consent/IConsentService.h"

namespace tessary {

class ConsentService final : public CoreService<IConsentService> {
  public:
    static constexpr const char* FullName = "tessary.ConsentService";
    static constexpr std::array<ConsentType, 5> ConsentPriority{
        ConsentType::PrivacyPolicy, ConsentType::Analytics, ConsentType::Profiling,
        ConsentType::Over16YearsOld, ConsentType::AdvertisingIdentifier};

    // A view class and the types it is configured for.
    struct ConsentViewInfo {
        std::string viewTypeName;
        ConsentType consentType = ConsentType::None;
    };

    ConsentService() = default;
    ~ConsentService() override;

    [[nodiscard]] ConsentStatus GetConsentStatus(ConsentType consentType) override;
    void SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) override;
    [[nodiscard]] Task<ConsentViewResult> AskForConsentAsync(ConsentType consentType) override;
    [[nodiscard]] Task<ConsentViewResult> OpenConsentManagementAsync() override;
    [[nodiscard]] engine::CallbackList<ConsentType, ConsentStatus>& ConsentStatusChanged()
        override {
        return consentStatusChanged_;
    }

    // The view entries in priority order, the supported mask and the management view.
    [[nodiscard]] const std::vector<ConsentViewInfo>& ConsentViewsInfo() const noexcept {
        return consentViewsInfo_;
    }
    [[nodiscard]] ConsentType SupportedConsentTypes() const noexcept {
        return supportedConsentTypes_;
    }
    [[nodiscard]] const std::optional<ConsentViewInfo>& ConsentConfigurationView() const noexcept {
        return consentConfigurationView_;
    }
    // The automatic ask started at initialisation (invalid when none was started).
    [[nodiscard]] const Task<void>& AutomaticAsk() const noexcept { return automaticAsk_; }

    // A view entry's priority: the index of the first ConsentPriority member in its mask, or the
    // count of members when it holds none.
    [[nodiscard]] static std::size_t PriorityOf(ConsentType mask) noexcept;

    [[nodiscard]] static ServiceDeclaration Declaration();

  protected:
    void OnInitialize() override;
    void OnDeinitialize() override;

  private:
    struct Shared;

    [[nodiscard]] static Task<ConsentViewResult> Ask(std::shared_ptr<Shared> shared,
                                                     ConsentType consentType);
    [[nodiscard]] static Task<ConsentViewResult> OpenManagement(std::shared_ptr<Shared> shared);
    [[nodiscard]] static Task<void> AskForConsentAutomatically(std::shared_ptr<Shared> shared,
                                                               ConsentType automaticMask);
    static Task<void> ApplyConsentStatusChanges(const std::shared_ptr<Shared>& shared,
                                                const std::vector<ConsentState>& snapshot,
                                                const std::vector<ConsentState>& states);
    [[nodiscard]] std::optional<std::string> ResolveView(std::string_view typeName);

    std::shared_ptr<ConsentConfigNode> configNode_;
    // What the asks share with the service; dropped at deinitialisation, so that an ask still
    // waiting for its view then changes nothing.
    std::shared_ptr<Shared> shared_;
    std::vector<ConsentViewInfo> consentViewsInfo_;
    ConsentType supportedConsentTypes_ = ConsentType::None;
    std::optional<ConsentViewInfo> consentConfigurationView_;
    engine::CallbackList<ConsentType, ConsentStatus> consentStatusChanged_;
    Task<void> automaticAsk_;
};

}  // namespace tessary
