/*
 * Implements both back-ends behind IConsentStatusData. The preference one looks up the running
 * engine on each call and turns whatever it cannot read into Unknown. The data-service one refuses
 * to be constructed without a service, and afterwards checks for it only to log its absence.
 */
#include "privacy/consent/ConsentStatusData.h"

#include <stdexcept>

#include "engine/core/Engine.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "framework/services/CoreServiceInterfaces.h"

namespace tessary {

namespace {

// Null when no engine is running; reads then give Unknown and writes are dropped. The pointer is
// fetched per call and not kept, so it cannot outlast its engine.
engine::PreferenceStore* Prefs() {
    engine::Engine* running = engine::Engine::Current();
    return running != nullptr ? &running->Prefs() : nullptr;
}

}  // namespace

ConsentStatus PreferenceStoreConsentStatusData::GetConsentStatus(ConsentType type) {
    engine::PreferenceStore* prefs = Prefs();
    if (prefs == nullptr) return ConsentStatus::Unknown;
    const std::string key = StorageKey(type);
    const std::optional<engine::PreferenceEntry> entry = prefs->Get(key);
    if (!entry) return ConsentStatus::Unknown;
    if (const auto* value = std::get_if<std::int64_t>(&entry->value)) {
        // The range is checked before the cast: 2 becomes Denied, while 3 falls through to the
        // error. A new status needs this bound raised.
        if (*value >= 0 && *value <= 2) return static_cast<ConsentStatus>(*value);
    }
    Log::ErrorFormat(
        "{0} :: {1} :: stored value '{2}' of '{3}' is not a consent status. Reading "
        "it as Unknown.",
        "PreferenceStoreConsentStatusData", "GetConsentStatus", entry->ValueText(), key);
    return ConsentStatus::Unknown;
}

// Denied for Analytics is stored as 2 under "consent_status_Analytics". A combined mask would get
// one joined key of its own, which reads of the single types do not look at, so pass one type at a
// time.
void PreferenceStoreConsentStatusData::SetConsentStatus(ConsentType type, ConsentStatus status) {
    if (engine::PreferenceStore* prefs = Prefs())
        prefs->SetInt(StorageKey(type), static_cast<std::int64_t>(status));
}

DataServiceConsentStatusData::DataServiceConsentStatusData() {
    if (Core::Data() == nullptr) throw std::runtime_error(MissingDataModuleMessage);
}

bool DataServiceConsentStatusData::IsValid() const {
    if (Core::Data() != nullptr) return true;
    Log::ErrorFormat("{0} not found. Make sure Data module is installed when using '{1}'.",
                     "IDataService", "DataServiceConsentStatusData");
    return false;
}

// The framework's data-service contract carries no container operations in this system, so a
// data service that is present still has no container to read: answers read Unknown and writes
// are ignored, as for an invalid state.
Task<void> DataServiceConsentStatusData::WaitForInitialization() {
    return Task<void>::Completed();
}

ConsentStatus DataServiceConsentStatusData::GetConsentStatus(ConsentType) {
    // Called for its error line alone; the answer is Unknown either way.
    static_cast<void>(IsValid());
    return ConsentStatus::Unknown;
}

void DataServiceConsentStatusData::SetConsentStatus(ConsentType, ConsentStatus) {
    static_cast<void>(IsValid());
}

Task<bool> DataServiceConsentStatusData::SaveConsentStatuses() {
    // False because nothing was written, even when a service is present.
    return Task<bool>::FromResult(false);
}

}  // namespace tessary
