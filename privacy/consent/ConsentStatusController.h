#pragma once
// Wraps the configured storage back-end: answers AdvertisingIdentifier from the advertising-
// identifier service and every other type from the back-end, and relays the advertising-
// identifier service's status changes.
#include <memory>
#include <string_view>

#include "engine/events/CallbackList.h"
#include "privacy/consent/IConsentStatusData.h"

namespace tessary {

class IAdvertisingIdService;

class ConsentStatusController {
  public:
    // Creates the back-end named `consentStatusDataTypeName`; without one it works without
    // storage (reads Unknown, ignores writes), with an error line.
    explicit ConsentStatusController(std::string_view consentStatusDataTypeName);
    ~ConsentStatusController();
    ConsentStatusController(const ConsentStatusController&) = delete;
    ConsentStatusController& operator=(const ConsentStatusController&) = delete;

    [[nodiscard]] ConsentStatus GetConsentStatus(ConsentType type);
    void SetConsentStatus(ConsentType type, ConsentStatus status);
    [[nodiscard]] Task<bool> SaveConsentStatuses();
    // A fresh advertising-identifier answer (when that service exists), then the back-end.
    [[nodiscard]] Task<void> WaitForInitialization();

    // (AdvertisingIdentifier, status) when the advertising-identifier service reports a change.
    engine::CallbackList<ConsentType, ConsentStatus> ConsentStatusChanged;

    [[nodiscard]] bool HasStorage() const noexcept { return static_cast<bool>(data_); }

  private:
    std::shared_ptr<IConsentStatusData> data_;
    IAdvertisingIdService* advertisingIdService_ = nullptr;
    engine::CallbackToken advertisingIdToken_;
};

}  // namespace tessary
