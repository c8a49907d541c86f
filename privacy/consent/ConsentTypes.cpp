/*
 * Turns consent types and statuses into text. The type names also end up in storage keys through
 * IConsentStatusData::StorageKey, so renaming one makes answers stored under the old name read as
 * missing.
 */
#include "privacy/consent/ConsentTypes.h"

namespace tessary {

namespace {

std::string_view SingleName(ConsentType type) noexcept {
    switch (type) {
        case ConsentType::PrivacyPolicy:
            return "PrivacyPolicy";
        case ConsentType::Analytics:
            return "Analytics";
        case ConsentType::Profiling:
            return "Profiling";
        case ConsentType::AdvertisingIdentifier:
            return "AdvertisingIdentifier";
        case ConsentType::Over16YearsOld:
            return "Over16YearsOld";
        default:
            return {};
    }
}

}  // namespace

std::string ToString(ConsentType type) {
    if (type == ConsentType::None) return "None";
    // Tested before the loop, which would otherwise spell out all five names.
    if (type == ConsentType::All) return "All";
    // A value with bits outside the members prints as its number.
    if (!Contains(ConsentType::All, type)) return std::to_string(static_cast<std::int32_t>(type));
    std::string out;
    // Names follow the order of SingleConsentTypes: 6 gives "Analytics, Profiling". A value of 33
    // has already returned as "33", since bit 32 lies outside All.
    for (ConsentType single : SingleConsentTypes) {
        if (!Contains(type, single)) continue;
        if (!out.empty()) out += ", ";
        out += SingleName(single);
    }
    return out;
}

std::string_view ToString(ConsentStatus status) noexcept {
    switch (status) {
        case ConsentStatus::Unknown:
            return "Unknown";
        case ConsentStatus::Granted:
            return "Granted";
        case ConsentStatus::Denied:
            return "Denied";
    }
    // Reached only by a number cast to ConsentStatus that matches no member.
    return "Unknown";
}

}  // namespace tessary
