// The house ad units against the simulated device's web view: the banner at the bottom of the
// screen, the full-screen interstitial and rewarded ads with their click area and close button,
// and the events the web view sends back from the platform thread reaching the ads.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "crosspromo/android/Banner.h"
#include "crosspromo/android/BannerController.h"
#include "crosspromo/android/Interstitial.h"
#include "crosspromo/android/Rewarded.h"
#include "engine/render/PngFile.h"
#include "engine/script/ScriptRunner.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "tests/crosspromo/CrossPromoFixture.h"

namespace crosspromo_test {
namespace {

// SetUp puts real files behind creations a and b and delivers one entry to each unit. A test then
// takes an ad through Counted, which logs its events by name into one list, moves time on with Run
// and presses web view objects with Tap. Comparing the whole list checks the order of the events
// and that none came twice.
class HouseAdsEndToEndTest : public CrossPromoFixture {
  protected:
    void SetUp() override {
        CrossPromoFixture::SetUp();
        Picture("strip.png", 64, 10);
        Picture("tall.png", 30, 60);
        const auto page = DataDir() / "page.html";
        // The stream is a temporary, so the page is flushed and closed at the end of this
        // statement, before the service can read it.
        std::ofstream(page) << "<html><body><img src=\"$asset_path_0$\"></body></html>\n";
        for (const std::string id : {"a", "b"}) onDisk[HostUrl(id)] = page.string();
        onDisk[ContentUrl("a")] = (DataDir() / "strip.png").string();
        onDisk[ContentUrl("b")] = (DataDir() / "tall.png").string();
        Start();
        // The banner gets creation a with the wide picture, and the two full-screen units share
        // creation b with the tall one.
        Deliver(AdUnit::Banner, {Entry("a")});
        Deliver(AdUnit::Interstitial, {Entry("b")});
        Deliver(AdUnit::Rewarded, {Entry("b")});
    }
    void Picture(const std::string& name, int width, int height) {
        std::vector<std::uint8_t> rgba;
        // Four bytes per pixel, fully opaque, so a 64 by 10 picture takes 2560 bytes.
        for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {200, 40, 40, 255});
        std::string error;
        // A failed assertion leaves just this helper; SetUp carries on with the remaining steps.
        ASSERT_TRUE(engine::PngFile::Write(DataDir() / name, width, height, rgba, error)) << error;
    }
    template <class Ad>
    std::shared_ptr<Ad> Counted() {
        // Returns null when no ad is ready, so callers assert on the result before using it. The
        // handlers write into the fixture's list, which therefore has to outlive the ad's events.
        auto ad = running->GetAd<Ad>();
        if (!ad) return nullptr;
        for (auto [list, name] : {std::pair{&ad->Shown(), "Shown"},
                                  {&ad->Hidden(), "Hidden"},
                                  {&ad->ShowFailed(), "ShowFailed"},
                                  {&ad->Clicked(), "Clicked"}})
            list->Add([this, name = std::string(name)] { events.push_back(name); });
        return ad;
    }
    // Frames with the platform thread's answers delivered on the main thread after each.
    void Run(double seconds) {
        // Adding 0.5 rounds to the nearest frame. At 60 frames a second, 0.1 gives 6, while 0
        // gives 0 and is raised to one frame by the loop bound.
        const int frames = static_cast<int>(seconds * E().GetTime().TargetFrameRate() + 0.5);
        for (int i = 0; i < std::max(frames, 1); ++i) {
            // The order matters: the frame may hand work to the platform thread, WaitIdle lets
            // that thread finish, and just then does Pump have its answers to deliver.
            E().StepFrame();
            D().WaitIdle();
            Pump();
        }
    }
    int Tap(std::string_view name) {
        // The tap goes through the script runner, with one frame run after each unfinished step.
        // The closing 0.1 seconds give the resulting web view event time to reach the ad before
        // the caller looks at the list. The tests expect status 0.
        auto runner = engine::ScriptRunner::FromText("tap " + std::string(name) + "\n", "ad");
        while (runner.Step(E())) Run(0);
        Run(0.1);
        return runner.Result().status;
    }
    std::vector<std::string> events;
};

TEST_F(HouseAdsEndToEndTest, TheBannerShowsAlongTheBottomAndReportsItsClick) {
    const auto banner = Counted<Banner>();
    ASSERT_TRUE(banner);
    banner->Show();
    Run(0.1);
    EXPECT_EQ(events, std::vector<std::string>{"Shown"});
    EXPECT_TRUE(banner->ImpressionTracked());
    ASSERT_TRUE(D().WebView().IsBannerOnScreen());
    // The web view knows the banner by the ad's own identifier, which ties what is on screen to
    // this object.
    EXPECT_EQ(D().WebView().BannerId(), banner->Identifier());
    auto* strip = E().FindObject(platform::WebViewAds::BannerName);
    ASSERT_TRUE(strip);
    const auto frame = engine::RectTransform::FrameOf(*strip).ScreenRect();
    EXPECT_NEAR(frame.y, 0.0f, 0.5f);

    EXPECT_EQ(Tap(platform::WebViewAds::BannerClickAreaName), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"Shown", "Clicked"}));
    // Hiding takes the banner off the screen, but it is the Destroy below that is followed by the
    // check for an empty ad list in the controller.
    banner->Hide();
    Run(0.1);
    EXPECT_FALSE(D().WebView().IsBannerOnScreen());
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "[CP] Banner hidden."));
    banner->Destroy();
    Run(0.1);
    EXPECT_TRUE(
        std::dynamic_pointer_cast<BannerController>(running->GetAdUnitController(AdUnit::Banner))
            ->Ads()
            .empty())
        << "unloaded";
}

// Unlike the banner, this ad needs no Destroy call: pressing the close button both reports Hidden
// and leaves the ad destroyed. A click in between must change neither.
TEST_F(HouseAdsEndToEndTest, TheInterstitialCoversTheScreenUntilItsCloseButton) {
    const auto interstitial = Counted<Interstitial>();
    ASSERT_TRUE(interstitial);
    interstitial->Show();
    Run(0.1);
    EXPECT_EQ(events, std::vector<std::string>{"Shown"});
    ASSERT_TRUE(D().WebView().IsShowing());
    EXPECT_EQ(Tap(platform::WebViewAds::ClickAreaName), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"Shown", "Clicked"}));
    EXPECT_TRUE(D().WebView().IsShowing()) << "a click keeps the ad";
    EXPECT_EQ(Tap(platform::WebViewAds::CloseButtonName), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"Shown", "Clicked", "Hidden"}));
    EXPECT_TRUE(interstitial->IsDestroyed());
    EXPECT_FALSE(D().WebView().IsShowing());
}

TEST_F(HouseAdsEndToEndTest, TheRewardedAdRewardsOnlyWhenWatchedToTheEnd) {
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watched" : "closed early");
        // Both rounds log into the same list, so the first round's events have to go before the
        // second ad is counted.
        events.clear();
        const auto rewarded = Counted<Rewarded>();
        ASSERT_TRUE(rewarded);
        rewarded->Show();
        // The watched round runs half a second past the default length, and the other is closed
        // after half a second.
        Run(watched ? platform::WebViewAds::DefaultRewardedSeconds + 0.5 : 0.5);
        EXPECT_EQ(Tap(platform::WebViewAds::CloseButtonName), 0);
        // The events are the same in both rounds, so the reward flag is what tells a full viewing
        // from an early close.
        EXPECT_EQ(events, (std::vector<std::string>{"Shown", "Hidden"}));
        EXPECT_EQ(rewarded->GrantReward(), watched);
        EXPECT_TRUE(rewarded->IsDestroyed());
    }
}

}  // namespace
}  // namespace crosspromo_test
