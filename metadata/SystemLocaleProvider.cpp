/*
 * Turns the platform's language and country into a validated culture and region kept in engine
 * state. Names are normalised and checked against ICU before use, and each failure leads to a
 * broader choice: language without country, then the invariant culture, or for regions the
 * process's own, then "US". The setters replace the stored values directly, but do not mark the
 * state as initialized, so a later Initialize overwrites them.
 */
#include "metadata/SystemLocaleProvider.h"

#include <unicode/locid.h>

#include <cctype>

#include "framework/config/EngineState.h"
#include "framework/util/Culture.h"
#include "platform/android/JavaObject.h"

namespace tessary {

namespace {

// Both bounds are inclusive, and empty text fails whenever `min` is above zero.
bool IsLetters(std::string_view text, std::size_t min, std::size_t max) {
    if (text.size() < min || text.size() > max) return false;
    for (char c : text)
        if (std::isalpha(static_cast<unsigned char>(c)) == 0) return false;
    return true;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A language ICU knows (it has a three-letter form).
bool KnownLanguage(const std::string& language) {
    const icu::Locale locale(language.c_str());
    return !locale.isBogus() && locale.getISO3Language()[0] != '\0';
}

// The "und" prefix stands for an undetermined language, so ICU judges the region alone.
bool KnownRegion(const std::string& region) {
    const icu::Locale locale(("und_" + region).c_str());
    return !locale.isBogus() && locale.getISO3Country()[0] != '\0';
}

// The starting values serve readers that come before Initialize; `initialized` tells these
// defaults from a locale that was really read.
struct LocaleState {
    CultureInfo culture = CultureInfo::InvariantCulture();
    RegionInfo region = RegionInfo::CurrentRegion();
    bool initialized = false;
};

LocaleState& State() {
    return EngineState<LocaleState>();
}

}  // namespace

// Normalises case, so "DE-at" becomes "de-AT". Everything after the first dash must be a
// two-letter region, so "de-" and names with a script part such as "zh-Hans-CN" give nullopt.
std::optional<CultureInfo> CultureInfo::Create(std::string_view name) {
    if (name.empty()) return InvariantCulture();
    const std::size_t dash = name.find('-');
    // With no dash, `dash` is npos and the substring is the whole name.
    const std::string language = Lower(name.substr(0, dash));
    if (!IsLetters(language, 2, 3) || !KnownLanguage(language)) return std::nullopt;
    CultureInfo made;
    made.name_ = language;
    if (dash != std::string_view::npos) {
        const std::string region = Upper(name.substr(dash + 1));
        if (!IsLetters(region, 2, 2) || !KnownRegion(region)) return std::nullopt;
        made.name_ += "-" + region;
    }
    return made;
}

// Accepts POSIX-style names: "en_US.UTF-8" becomes "en-US" once the underscore is replaced and the
// encoding cut off. "C" is too short for a language and gives the invariant culture.
CultureInfo CultureInfo::CurrentCulture() {
    std::string name = Culture::Current().Name();
    for (char& c : name)
        if (c == '_') c = '-';
    if (auto culture = Create(name.substr(0, name.find_first_of(".@")))) return *culture;
    return InvariantCulture();
}

std::string CultureInfo::TwoLetterISOLanguageName() const {
    if (name_.empty()) return "iv";
    // The language part may have three letters, as Create accepts those too.
    return name_.substr(0, name_.find('-'));
}

std::optional<RegionInfo> RegionInfo::Create(std::string_view name) {
    const std::string region = Upper(name);
    if (!IsLetters(region, 2, 2) || !KnownRegion(region)) return std::nullopt;
    return RegionInfo(region);
}

RegionInfo RegionInfo::CurrentRegion() {
    const std::string name = CultureInfo::CurrentCulture().Name();
    const std::size_t dash = name.find('-');
    if (dash != std::string::npos)
        if (auto region = Create(name.substr(dash + 1))) return *region;
    return RegionInfo("US");
}

// The reference is to the stored state, so a later change of culture shows through it.
const CultureInfo& SystemLocaleProvider::CultureInfo() {
    return State().culture;
}

void SystemLocaleProvider::SetCultureInfo(tessary::CultureInfo culture) {
    State().culture = std::move(culture);
}

const RegionInfo& SystemLocaleProvider::RegionInfo() {
    return State().region;
}

void SystemLocaleProvider::SetRegionInfo(tessary::RegionInfo region) {
    State().region = std::move(region);
}

void SystemLocaleProvider::Initialize() {
    namespace android = platform::android;
    std::optional<PlatformLocale> locale;
    const android::JavaObject found =
        android::JavaClass("java.util.Locale").CallStatic<android::JavaObject>("getDefault");
    // A null locale leaves the optional empty, which sends InitializeFrom to the process's own
    // culture and region.
    if (!found.IsNull())
        locale = PlatformLocale{found.Call<std::string>("getLanguage"),
                                found.Call<std::string>("getCountry")};
    InitializeFrom(locale);
    // Set last, so an exception from the Java calls leaves the provider uninitialized and a later
    // attempt possible.
    State().initialized = true;
}

bool SystemLocaleProvider::IsInitialized() {
    return State().initialized;
}

void SystemLocaleProvider::InitializeFrom(const std::optional<PlatformLocale>& locale) {
    LocaleState& state = State();
    if (!locale) {
        state.culture = tessary::CultureInfo::CurrentCulture();
        state.region = tessary::RegionInfo::CurrentRegion();
        return;
    }
    // The region is settled separately from the culture, so an unknown language does not discard a
    // valid country.
    auto region = tessary::RegionInfo::Create(locale->country);
    state.region = region ? *region : tessary::RegionInfo::CurrentRegion();
    auto culture = tessary::CultureInfo::Create(locale->language + "-" + locale->country);
    // An empty country makes the first name "de-", which Create refuses; the language alone then
    // gives "de". An empty language ends up as the invariant culture.
    if (!culture) culture = tessary::CultureInfo::Create(locale->language);
    state.culture = culture ? *culture : tessary::CultureInfo::InvariantCulture();
}

}  // namespace tessary
