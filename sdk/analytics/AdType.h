#pragma once
// The ad types the SDK reports; the member name is the text sent as "ad_type".
#include <cstdint>
#include <string_view>

namespace ravelin {

enum class AdType : std::int32_t { interstitial = 0, rewarded = 1, banner = 2 };

[[nodiscard]] constexpr std::string_view ToString(AdType type) noexcept {
    switch (type) {
        case AdType::interstitial:
            return "interstitial";
        case AdType::rewarded:
            return "rewarded";
        case AdType::banner:
            return "banner";
    }
    return "unknown";
}

}  // namespace ravelin
