#pragma once
// The consent view that asks for acceptance of the privacy policy and the terms of service
// through the platform's popup ("com.brindle.privacy.PrivacyPopup"). The popup closes only when
// the player accepts; every type asked for is then Granted.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/events/CallbackList.h"
#include "privacy/consent/IConsentView.h"

namespace tessary {

// On the receiver object "core_default_pp_tos_view": the platform's "NativePopupClosed" message
// raises PopupClosed.
class PrivacyPolicyViewController final : public engine::Component {
  public:
    static constexpr const char* NativePopupClosedMethod = "NativePopupClosed";

    engine::CallbackList<> PopupClosed;

    // The argument is ignored.
    void NativePopupClosed(const std::string& text);

  protected:
    bool OnNativeMessage(std::string_view method, const std::string& argument) override;
};

class PrivacyPolicyView final : public IConsentView {
  public:
    static constexpr const char* FullName = "tessary.PrivacyPolicyView";
    static constexpr const char* ProxyObjectName = "core_default_pp_tos_view";
    static constexpr const char* ProxyParentName = "NativeProxyParent";
    static constexpr const char* JavaClassName = "com.brindle.privacy.PrivacyPopup";
    static constexpr const char* MultipleScreensError =
        "Can't show multiple consent screens at once";

    PrivacyPolicyView() = default;
    ~PrivacyPolicyView() override;

    [[nodiscard]] ConsentType SupportedConsentTypes() const override {
        return ConsentType::PrivacyPolicy | ConsentType::Analytics | ConsentType::Profiling |
               ConsentType::Over16YearsOld;
    }
    [[nodiscard]] bool SupportsConsentManagement() const override { return false; }
    [[nodiscard]] Task<ConsentViewResult> Show(std::vector<ConsentState> consentsStates) override;

  private:
    void OnPopupClosed();

    std::optional<TaskSource<void>> taskCompletionSource_;
    engine::Handle<engine::GameObject> receiver_;
    engine::CallbackToken closedToken_;
};

}  // namespace tessary
