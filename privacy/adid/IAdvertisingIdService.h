#pragma once
// The device's advertising identifier and the player's tracking choice, as a consent status.
#include <memory>
#include <optional>
#include <string>

#include "engine/events/CallbackList.h"
#include "framework/services/ICoreServiceBase.h"
#include "framework/services/ServiceDeclaration.h"
#include "framework/threading/Task.h"
#include "privacy/consent/ConsentTypes.h"

namespace tessary {

struct AdvertisingIdInfo {
    bool IsSupported = false;
    std::optional<std::string> Id;
    tessary::ConsentStatus ConsentStatus = tessary::ConsentStatus::Unknown;
    std::optional<std::string> ErrorMessage;
};

class IAdvertisingIdService : public ICoreService {
  public:
    // The derived status changed (the first answer of a run always counts as a change).
    [[nodiscard]] virtual engine::CallbackList<ConsentStatus>& ConsentStatusChanged() = 0;
    // Queries the platform, or joins the query under way; callers share the answer record.
    [[nodiscard]] virtual Task<std::shared_ptr<const AdvertisingIdInfo>>
    GetAdvertisingIdInfoAsync() = 0;
    // The cached answer's status; Unknown before the first answer.
    [[nodiscard]] virtual ConsentStatus GetCachedConsentStatus() const = 0;

    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IAdvertisingIdService>("tessary.IAdvertisingIdService")
            .ServiceIdentifyingType()
            .ServiceInitializationConfiguration(false);
    }
};

}  // namespace tessary
