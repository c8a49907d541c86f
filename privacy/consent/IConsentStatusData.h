#pragma once
// Where the consent answers are kept between runs.
#include "framework/threading/Task.h"
#include "privacy/consent/ConsentTypes.h"
#include "privacy/consent/NamedFactories.h"

namespace tessary {

class IConsentStatusData {
  public:
    IConsentStatusData() = default;
    IConsentStatusData(const IConsentStatusData&) = delete;
    IConsentStatusData& operator=(const IConsentStatusData&) = delete;
    virtual ~IConsentStatusData() = default;

    [[nodiscard]] virtual Task<void> WaitForInitialization() = 0;
    [[nodiscard]] virtual ConsentStatus GetConsentStatus(ConsentType type) = 0;
    virtual void SetConsentStatus(ConsentType type, ConsentStatus status) = 0;
    [[nodiscard]] virtual Task<bool> SaveConsentStatuses() = 0;

    // "consent_status_" + the type's text form.
    [[nodiscard]] static std::string StorageKey(ConsentType type) {
        return "consent_status_" + ToString(type);
    }
};

// Storage back-end classes by configured name.
using ConsentStatusDataTypes = NamedFactories<IConsentStatusData>;

}  // namespace tessary
