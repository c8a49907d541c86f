// The HouseAds test screen in the runner without a cross-promotion server: it loads, says that no
// house ad is ready, and a request for each unit reports that none is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/EngineFixture.h"
#include "tests/support/RunZoofold.h"

namespace {

TEST(HouseAdsScreenTest, WithoutAServerItWaitsAndEveryRequestFindsNoAd) {
    testing_support::TempDir dir("zoofold-houseads");
    const auto script = dir.Path() / "house-ads.script";
    std::ofstream(script) << "wait 0.5\n"
                             "tap AcceptButton\n"
                             "frames 2\n"
                             "expect-active EmbeddedSquareButton\n"
                             "expect-text HouseAdsStatus Waiting for house ads\n"
                             "tap ShowBannerButton\n"
                             "expect-text HouseAdsLast Banner: none ready\n"
                             "tap ShowInterstitialButton\n"
                             "expect-text HouseAdsLast Interstitial: none ready\n"
                             "tap ShowRewardedButton\n"
                             "expect-text HouseAdsLast Rewarded: none ready\n";
    const auto run = testing_support::RunZoofold("--headless --screen HouseAds --data-dir '" +
                                                 (dir.Path() / "data").string() + "' --script '" +
                                                 script.string() + "'");
    EXPECT_EQ(run.status, 0) << run.out;
}

}  // namespace
