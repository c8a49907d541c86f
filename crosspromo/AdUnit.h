#pragma once
// The four house-ad units; their names appear in log lines.
#include <cstdint>
#include <string>

namespace tessary {

enum class AdUnit : std::int32_t { EmbeddedSquare = 0, Banner = 1, Interstitial = 2, Rewarded = 3 };

// "EmbeddedSquare", "Banner", "Interstitial", "Rewarded"; any other value as its number.
[[nodiscard]] inline std::string AdUnitName(AdUnit unit) {
    switch (unit) {
        case AdUnit::EmbeddedSquare:
            return "EmbeddedSquare";
        case AdUnit::Banner:
            return "Banner";
        case AdUnit::Interstitial:
            return "Interstitial";
        case AdUnit::Rewarded:
            return "Rewarded";
    }
    return std::to_string(static_cast<std::int32_t>(unit));
}

// Whether the value is one of the four units.
[[nodiscard]] constexpr bool IsKnownAdUnit(AdUnit unit) noexcept {
    return static_cast<std::int32_t>(unit) >= 0 && static_cast<std::int32_t>(unit) <= 3;
}

}  // namespace tessary
