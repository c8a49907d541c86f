/*
 * Asks a Java utility for the device's three-letter country code and shortens it to two letters.
 * The lookup table is ICU's country list turned around.
 */
#include "sdk/DeviceRegionMechanism.h"

#include <map>

#include <unicode/uloc.h>

#include "framework/logging/Log.h"
#include "platform/android/JavaObject.h"

namespace ravelin {

namespace {

constexpr const char* NativeUtilitiesClass = "com.brindle.sdk.NativeUtilities";

// Alpha-3 -> alpha-2 for every country ICU knows.
const std::map<std::string, std::string, std::less<>>& Alpha3Table() {
    // Built on first use and then kept. std::less<> lets a string_view be looked up without a
    // copy.
    static const auto table = [] {
        std::map<std::string, std::string, std::less<>> out;
        for (const char* const* code = uloc_getISOCountries(); code && *code; ++code) {
            // ICU expects a locale rather than a bare country: "AT" becomes "und_AT", which yields
            // "AUT", stored as AUT -> AT.
            const std::string locale = std::string("und_") + *code;
            const char* alpha3 = uloc_getISO3Country(locale.c_str());
            if (alpha3 && *alpha3) out.emplace(alpha3, *code);
        }
        return out;
    }();
    return table;
}

}  // namespace

std::string DeviceRegionMechanism::Alpha3ToAlpha2(std::string_view alpha3) {
    const auto& table = Alpha3Table();
    // The match is case-sensitive, so "aut" finds nothing.
    auto it = table.find(alpha3);
    return it == table.end() ? std::string() : it->second;
}

std::string DeviceRegionMechanism::GetCountryCode() const {
    try {
        const std::string alpha3 = platform::android::JavaClass(NativeUtilitiesClass)
                                       .CallStatic<std::string>("getCountryCode");
        return Alpha3ToAlpha2(alpha3);
    } catch (const std::exception& e) {
        // A failed Java call gives the same empty text as an unknown code; the log line tells them
        // apart.
        tessary::Log::Warning(std::string("DeviceRegionMechanism :: ") + e.what());
        return {};
    }
}

}  // namespace ravelin
