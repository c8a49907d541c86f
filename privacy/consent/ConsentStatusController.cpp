/*
 * Splits consent between two sources: the cached answer of the advertising-identifier service for
 * that one type, and the storage back-end for the others. The constructor sets up both and the
 * rest copes with either being absent. Only the service's callback raises ConsentStatusChanged;
 * SetConsentStatus raises nothing and does not save, so a caller that wants the answers kept
 * follows it with SaveConsentStatuses.
 */
#include "privacy/consent/ConsentStatusController.h"

#include <exception>
#include <optional>

#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "privacy/adid/IAdvertisingIdService.h"

namespace tessary {

ConsentStatusController::ConsentStatusController(std::string_view consentStatusDataTypeName) {
    // A back-end constructor may throw, as DataServiceConsentStatusData does without a data
    // service. Catching it here keeps the controller usable, with data_ left null.
    try {
        const std::string fullName = ConsentStatusDataTypes::Resolve(consentStatusDataTypeName);
        if (!fullName.empty()) data_ = ConsentStatusDataTypes::Create(fullName);
    } catch (const std::exception& error) {
        Log::Error(error.what());
        data_.reset();
    }
    // A throwing factory therefore logs two lines, its own text and this one, while a name that
    // resolves to nothing logs only this one.
    if (!data_) {
        Log::ErrorFormat(
            "{0} could not create instance of '{1}'. Consent statuses won't be saved. "
            "Check '{2}'",
            "ConsentStatusController", consentStatusDataTypeName, "ConsentConfigNode");
    }
    advertisingIdService_ = Core::GetService<IAdvertisingIdService>();
    if (advertisingIdService_ != nullptr) {
        // The callback captures `this`, so the token is kept for the destructor to take it off the
        // service.
        advertisingIdToken_ =
            advertisingIdService_->ConsentStatusChanged().Add([this](ConsentStatus status) {
                ConsentStatusChanged.Raise(ConsentType::AdvertisingIdentifier, status);
            });
    }
}

ConsentStatusController::~ConsentStatusController() {
    // The registry may have dropped the service meanwhile: only a registered one is reached.
    if (advertisingIdService_ != nullptr &&
        Core::GetService<IAdvertisingIdService>() == advertisingIdService_)
        advertisingIdService_->ConsentStatusChanged().Remove(advertisingIdToken_);
}

ConsentStatus ConsentStatusController::GetConsentStatus(ConsentType type) {
    if (type == ConsentType::AdvertisingIdentifier) {
        return advertisingIdService_ != nullptr ? advertisingIdService_->GetCachedConsentStatus()
                                                : ConsentStatus::Unknown;
    }
    return data_ ? data_->GetConsentStatus(type) : ConsentStatus::Unknown;
}

void ConsentStatusController::SetConsentStatus(ConsentType type, ConsentStatus status) {
    if (data_) data_->SetConsentStatus(type, status);
}

Task<bool> ConsentStatusController::SaveConsentStatuses() {
    // An already completed false, so a caller awaiting the save learns that nothing was stored.
    if (!data_) return Task<bool>::FromResult(false);
    return data_->SaveConsentStatuses();
}

namespace {

// Holds what it needs by value, so that it outlives a controller dropped while it waits.
Task<void> WaitFor(std::optional<Task<std::shared_ptr<const AdvertisingIdInfo>>> advertisingId,
                   std::shared_ptr<IConsentStatusData> data) {
    // Only the wait matters here; the identifier info itself is dropped.
    if (advertisingId) static_cast<void>(co_await *advertisingId);
    if (data) co_await data->WaitForInitialization();
}

}  // namespace

Task<void> ConsentStatusController::WaitForInitialization() {
    std::optional<Task<std::shared_ptr<const AdvertisingIdInfo>>> advertisingId;
    if (advertisingIdService_ != nullptr)
        advertisingId = advertisingIdService_->GetAdvertisingIdInfoAsync();
    // `data_` is copied as a shared_ptr, so the back-end stays alive until the wait ends.
    return WaitFor(std::move(advertisingId), data_);
}

}  // namespace tessary
