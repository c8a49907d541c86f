#pragma once
// "HouseAds": a test screen for the house ads. An embedded square plays in the middle once the
// cross-promotion service has one ready; buttons request a banner (and hide it), an interstitial
// and a rewarded ad; a line says which units are ready and what the last ad reported.
#include "engine/core/Engine.h"

namespace zoofold {

inline constexpr const char* HouseAdsScreenName = "HouseAds";

void RegisterHouseAdsScreen(engine::Engine& engine);

}  // namespace zoofold
