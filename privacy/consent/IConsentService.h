#pragma once
// The player's consent answers, and asking for missing ones through the configured views.
#include "engine/events/CallbackList.h"
#include "framework/services/ICoreServiceBase.h"
#include "framework/services/ServiceDeclaration.h"
#include "framework/threading/Task.h"
#include "privacy/consent/ConsentTypes.h"

namespace tessary {

class IConsentService : public ICoreService {
  public:
    // For one type; None, All and combinations log a warning and read Unknown.
    [[nodiscard]] virtual ConsentStatus GetConsentStatus(ConsentType consentType) = 0;
    // Stores the status for every type in the mask; no notification, no save.
    virtual void SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) = 0;
    [[nodiscard]] virtual Task<ConsentViewResult> AskForConsentAsync(ConsentType consentType) = 0;
    [[nodiscard]] virtual Task<ConsentViewResult> OpenConsentManagementAsync() = 0;
    // A stored answer changed, or the advertising-identifier status did.
    [[nodiscard]] virtual engine::CallbackList<ConsentType, ConsentStatus>&
    ConsentStatusChanged() = 0;

    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IConsentService>("tessary.IConsentService")
            .ServiceIdentifyingType()
            .ServiceInitializationConfiguration(false);
    }
};

}  // namespace tessary
