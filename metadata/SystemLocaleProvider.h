#pragma once
// The device's culture and region as read from the platform at start-up. Class-level state of
// the running engine: the invariant culture and the process's region until Initialize runs.
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// A culture: language and optional region ("de-AT", "pt"); empty for the invariant culture.
class CultureInfo {
  public:
    CultureInfo() = default;
    // The culture of that name; nullopt when the name is no known culture.
    [[nodiscard]] static std::optional<CultureInfo> Create(std::string_view name);
    [[nodiscard]] static CultureInfo InvariantCulture() { return CultureInfo(); }
    // The process's current culture.
    [[nodiscard]] static CultureInfo CurrentCulture();

    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    // The ISO 639-1 language ("de"); "iv" for the invariant culture.
    [[nodiscard]] std::string TwoLetterISOLanguageName() const;
    friend bool operator==(const CultureInfo&, const CultureInfo&) = default;

  private:
    std::string name_;
};

// A region by its ISO 3166 two-letter code ("AT").
class RegionInfo {
  public:
    // The region of that code; nullopt when it is no known region.
    [[nodiscard]] static std::optional<RegionInfo> Create(std::string_view name);
    // The process's current region (from its culture; "US" when that names none).
    [[nodiscard]] static RegionInfo CurrentRegion();

    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    [[nodiscard]] const std::string& TwoLetterISORegionName() const noexcept { return name_; }
    friend bool operator==(const RegionInfo&, const RegionInfo&) = default;

  private:
    explicit RegionInfo(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

class SystemLocaleProvider {
  public:
    // The platform's default locale parts (java.util.Locale getLanguage and getCountry).
    struct PlatformLocale {
        std::string language;
        std::string country;
    };

    [[nodiscard]] static const tessary::CultureInfo& CultureInfo();
    static void SetCultureInfo(tessary::CultureInfo culture);
    [[nodiscard]] static const tessary::RegionInfo& RegionInfo();
    static void SetRegionInfo(tessary::RegionInfo region);

    // Reads the default locale from the platform ("java.util.Locale" getDefault) and sets both.
    static void Initialize();
    // Whether Initialize has run on the running engine.
    [[nodiscard]] static bool IsInitialized();
    // Sets both from a locale the platform gave (nullopt: it gave none).
    static void InitializeFrom(const std::optional<PlatformLocale>& locale);
};

}  // namespace tessary
