/*
 * Asks the consent service for the Analytics status and, by the answer, either calls `apply`
 * before returning or leaves it with a handler on the status-changed signal.
 */
#include "analytics/AnalyticsConsent.h"

#include "framework/services/Core.h"
#include "privacy/consent/IConsentService.h"

namespace tessary {

void FollowAnalyticsConsent(std::weak_ptr<const void> owner, std::function<void(bool)> apply) {
    IConsentService* consent = Core::GetService<IConsentService>();
    if (consent == nullptr) return;
    switch (consent->GetConsentStatus(ConsentType::Analytics)) {
        case ConsentStatus::Granted:
            apply(true);
            return;
        case ConsentStatus::Denied:
            apply(false);
            return;
        case ConsentStatus::Unknown:
            break;
    }
    // The token of this subscription is not kept, so the expired owner is what silences the
    // handler.
    consent->ConsentStatusChanged().Add([owner = std::move(owner), apply = std::move(apply)](
                                            ConsentType type, ConsentStatus status) {
        // A change to Unknown matches neither line below and leaves the last applied value.
        if (type != ConsentType::Analytics || owner.expired()) return;
        if (status == ConsentStatus::Granted) apply(true);
        if (status == ConsentStatus::Denied) apply(false);
    });
}

}  // namespace tessary
