#pragma once
// A screen that asks the player for some consent types: shown with the current states of the
// types it is asked for, it answers with their new states or an error.
#include <string_view>
#include <vector>

#include "framework/threading/Task.h"
#include "privacy/consent/ConsentTypes.h"
#include "privacy/consent/NamedFactories.h"

namespace tessary {

class IConsentView {
  public:
    IConsentView() = default;
    IConsentView(const IConsentView&) = delete;
    IConsentView& operator=(const IConsentView&) = delete;
    virtual ~IConsentView() = default;

    [[nodiscard]] virtual ConsentType SupportedConsentTypes() const = 0;
    [[nodiscard]] virtual bool SupportsConsentManagement() const = 0;
    [[nodiscard]] virtual Task<ConsentViewResult> Show(
        std::vector<ConsentState> consentsStates) = 0;
};

// Consent view classes by configured name.
using ConsentViewTypes = NamedFactories<IConsentView>;

}  // namespace tessary
