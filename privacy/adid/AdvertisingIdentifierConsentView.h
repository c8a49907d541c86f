#pragma once
// The consent view for the advertising identifier: on Android the answer is the device setting,
// so showing returns the given states unchanged at once.
#include "privacy/consent/IConsentView.h"

namespace tessary {

class AdvertisingIdentifierConsentView final : public IConsentView {
  public:
    static constexpr const char* FullName = "tessary.AdvertisingIdentifierConsentView";

    [[nodiscard]] ConsentType SupportedConsentTypes() const override {
        return ConsentType::AdvertisingIdentifier;
    }
    [[nodiscard]] bool SupportsConsentManagement() const override { return false; }
    [[nodiscard]] Task<ConsentViewResult> Show(std::vector<ConsentState> consentsStates) override {
        return Task<ConsentViewResult>::FromResult(ConsentViewResult(std::move(consentsStates)));
    }
};

}  // namespace tessary
