// The ad-network stand-in: fills drawn from the seed, answers after their latency on the
// device clock and on the platform thread, the interstitial and rewarded panels driven through
// the engine's input, banner load failures, capping and the impression revenue.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "engine/script/ScriptRunner.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScreenCover.h"
#include "tests/platform/PlatformFixture.h"

namespace {

using platform::AdNetworkSandbox;
using platform::AdNetworkSettings;

// Turns each listener callback into a short text, such as "i.opened" or "r.closed", so that a test
// can compare a whole sequence at once. The callbacks arrive on another thread than the test's,
// which is why the lists are filled under a mutex.
class AdNetworkSandboxTest : public testing_support::PlatformFixture {
  protected:
    AdNetworkSandbox& Ads() { return D().AdNetwork(); }
    // Applies `settings` (the device's stay), listens and initialises.
    void Start(AdNetworkSettings settings) {
        // Starts from the device's current settings and replaces only the ad network's part, so a
        // region configured before Start survives it.
        platform::Sandbox sandbox = D().Settings();
        sandbox.adNetwork = std::move(settings);
        D().Configure(sandbox);
        // The thread that calls Start is remembered, and a callback that runs on it sets
        // `onCaller`.
        const auto caller = std::this_thread::get_id();
        auto note = [this, caller](std::string what) {
            std::lock_guard lock(mutex);
            if (std::this_thread::get_id() == caller) onCaller = true;
            events.push_back(std::move(what));
        };
        AdNetworkSandbox::Listener l;
        l.onInitializationComplete = [note] { note("init"); };
        l.onInterstitialReady = [note] { note("i.ready"); };
        l.onInterstitialLoadFailed = [note](const std::string& e) { note("i.failed:" + e); };
        l.onInterstitialShowFailed = [note](const std::string& e) { note("i.showFailed:" + e); };
        l.onInterstitialOpened = [note] { note("i.opened"); };
        l.onInterstitialClosed = [note] { note("i.closed"); };
        l.onInterstitialClicked = [note] { note("i.clicked"); };
        l.onRewardedAvailabilityChanged = [note](bool a) { note(a ? "r.available" : "r.gone"); };
        l.onRewardedRewarded = [note](const std::string& p) { note("r.rewarded:" + p); };
        l.onRewardedClosed = [note] { note("r.closed"); };
        l.onRewardedShowFailed = [note](const std::string& e) { note("r.showFailed:" + e); };
        l.onBannerLoaded = [note] { note("b.loaded"); };
        l.onBannerLoadFailed = [note](const std::string& e) { note("b.failed:" + e); };
        l.onBannerClicked = [note] { note("b.clicked"); };
        l.onBannerScreenPresented = [note] { note("b.presented"); };
        l.onBannerScreenDismissed = [note] { note("b.dismissed"); };
        l.onBannerLeftApplication = [note] { note("b.left"); };
        l.onSegmentReceived = [note](const std::string& segment) { note("segment:" + segment); };
        l.onImpressionDataReady = [this, note](const nlohmann::json& d) {
            {
                // The inner block gives up the lock before `note` takes the same mutex. A
                // std::mutex cannot be locked twice by one thread, so holding it across that call
                // would hang.
                std::lock_guard lock(mutex);
                countries.push_back(d["country"].get<std::string>());
            }
            note("impression:" + d["adUnit"].get<std::string>() + ":" + d["revenue"].dump());
        };
        // The listener goes in before Init, so that the answers to initialisation are not missed.
        Ads().SetListener(std::move(l));
        Ads().Init("app-key-1");
        // With the latencies of Quick, 0.3 seconds cover the initialisation and the first rewarded
        // video's load, 0.1 each. Tests with longer latencies have to wait further themselves.
        Settle(0.3);
    }
    // Hands over the events and leaves the list empty under one lock, so each call returns just
    // what arrived since the last. Tests call it once without using the result to drop events from
    // their preparation.
    std::vector<std::string> Take() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
    // Presses the object at `path` through a one-line script and returns the script's status,
    // where 0 means the tap went through. Waiting for the device after each frame lets the
    // platform thread finish its work before the script goes on.
    int Tap(std::string_view path) {
        auto runner = engine::ScriptRunner::FromText("tap " + std::string(path) + "\n", "ad");
        while (runner.Step(E())) {
            E().StepFrame();
            D().WaitIdle();
        }
        return runner.Result().status;
    }
    // Loads `n` interstitials one after the other; the fill of each as '1' or '0'.
    std::string DrawInterstitials(int n) {
        std::string fills;
        for (int i = 0; i < n; ++i) {
            Ads().LoadInterstitial();
            // Longer than the 0.1 seconds of latency in Quick, so the answer is in before
            // readiness is read.
            Settle(0.15);
            fills += Ads().IsInterstitialReady() ? '1' : '0';
            if (Ads().IsInterstitialReady()) {
                // A filled ad is used up before the next round, so that the next load does not
                // find the old one still ready.
                Ads().ShowInterstitial("Main");
                Ads().Close();
            }
        }
        return fills;
    }
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::string> countries;
    // Not reset between starts, so one check at the end of a test covers all its restarts.
    bool onCaller = false;
};

// Short latencies, so that waiting 0.2 seconds is enough for one load. Everything else keeps its
// default, which some tests rely on, such as the rewarded revenue of 0.02.
AdNetworkSettings Quick() {
    AdNetworkSettings s;
    s.initLatencySeconds = 0.1;
    s.interstitial.latencySeconds = 0.1;
    s.rewarded.latencySeconds = 0.1;
    s.banner.latencySeconds = 0.1;
    return s;
}

TEST_F(AdNetworkSandboxTest, FillsFollowTheRateAndRepeatForASeed) {
    struct Case {
        double rate;
        int minFills, maxFills;
    };
    std::string first;
    // Rates 0 and 1 must be exact. At 0.5, 40 draws average 20 fills with a standard deviation of
    // about 3.2, so 12 to 28 leaves roughly 2.5 deviations on each side. The seed is fixed, so the
    // outcome does not vary from run to run.
    for (const Case c : {Case{0.0, 0, 0}, Case{1.0, 40, 40}, Case{0.5, 12, 28}}) {
        SCOPED_TRACE(c.rate);
        for (int run = 0; run < 2; ++run) {
            // The restart makes the draws begin again from the seed; without it the second run
            // would carry on the first one's sequence.
            Restart();
            auto settings = Quick();
            settings.interstitial.fillRate = c.rate;
            settings.seed = 7;
            Start(settings);
            const std::string fills = DrawInterstitials(40);
            const auto count = std::count(fills.begin(), fills.end(), '1');
            EXPECT_GE(count, c.minFills) << fills;
            EXPECT_LE(count, c.maxFills) << fills;
            if (run == 0)
                first = fills;
            else
                EXPECT_EQ(fills, first) << "the same seed draws the same fills";
        }
    }
    auto settings = Quick();
    settings.interstitial.fillRate = 0.5;
    settings.seed = 8;
    Restart();
    Start(settings);
    // `first` still holds the string of the last rate, 0.5 with seed 7, so the two runs compared
    // here differ in the seed alone.
    EXPECT_NE(DrawInterstitials(40), first) << "another seed draws other fills";
    EXPECT_FALSE(onCaller);
}

TEST_F(AdNetworkSandboxTest, AnswersArriveAfterTheirLatencyOnThePlatformThread) {
    auto settings = Quick();
    // Start is not used here, because it would let 0.3 seconds pass by itself. The waits lie on
    // either side of each latency: 0.9 and 1.1 around 1.0, then 1.9 and 2.1 around 2.0.
    settings.initLatencySeconds = 1.0;
    settings.interstitial.latencySeconds = 2.0;
    settings.interstitial.fillRate = 0.0;
    platform::Sandbox sandbox;
    sandbox.adNetwork = settings;
    D().Configure(sandbox);
    Ads().LoadInterstitial();  // before initialisation: fails at once
    Ads().Init("key");
    Settle(0.9);
    EXPECT_FALSE(Ads().IsInitialized());
    Settle(0.2);
    EXPECT_TRUE(Ads().IsInitialized());
    Ads().LoadInterstitial();
    Settle(1.9);
    // The load made before initialisation has left no entry under this name either, so the single
    // failure found below belongs to the second load.
    EXPECT_TRUE(Recorded(AdNetworkSandbox::Vendor, "onInterstitialAdLoadFailed").empty());
    Settle(0.2);
    const auto failed = Recorded(AdNetworkSandbox::Vendor, "onInterstitialAdLoadFailed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].arguments["error"], AdNetworkSandbox::NoFillError);
    EXPECT_EQ(Recorded(AdNetworkSandbox::Vendor, "init")[0].arguments["appKey"], "key");
}

TEST_F(AdNetworkSandboxTest, TheInterstitialCloseButtonAppearsAfterTheDelay) {
    auto settings = Quick();
    settings.closeDelaySeconds = 2.0;
    settings.interstitial.revenue = 0.05;
    Start(settings);
    Ads().LoadInterstitial();
    Settle(0.2);
    Take();
    Ads().ShowInterstitial("Main");
    Settle(0.1);
    ASSERT_TRUE(Ads().IsShowing());
    // The second argument makes the search include inactive objects: the button exists from the
    // start and is only hidden.
    auto* close = E().FindObject(AdNetworkSandbox::CloseButtonName, true);
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->ActiveSelf());
    EXPECT_NE(Tap(AdNetworkSandbox::CloseButtonName), 0) << "a hidden button cannot be tapped";
    EXPECT_EQ(Tap(AdNetworkSandbox::ClickAreaName), 0);
    EXPECT_TRUE(Ads().IsShowing()) << "a click keeps the ad";
    // Together with the 0.1 seconds waited after the show, this passes the 2.0 seconds of delay.
    Settle(2.0);
    EXPECT_TRUE(close->ActiveSelf());
    EXPECT_EQ(Tap(AdNetworkSandbox::CloseButtonName), 0);
    Settle(0.1);
    EXPECT_FALSE(Ads().IsShowing());
    EXPECT_EQ(Take(), (std::vector<std::string>{"i.opened", "impression:interstitial:0.05",
                                                "i.clicked", "i.closed"}));
}

TEST_F(AdNetworkSandboxTest, RewardedPaysOnlyWhenWatchedToTheEnd) {
    for (const bool watch : {true, false}) {
        SCOPED_TRACE(watch ? "watched" : "closed early");
        Restart();
        auto settings = Quick();
        settings.rewardedSeconds = 5.0;
        Start(settings);
        // No load was asked for: the first rewarded video is fetched as part of initialisation,
        // unlike an interstitial, which needs its own load call.
        EXPECT_TRUE(Ads().IsRewardedVideoAvailable());
        Take();
        Ads().ShowRewardedVideo("Coins");
        // 5.1 seconds outlast the 5-second video, while 2.0 leave about 3 on the countdown. Both
        // runs then close with the same button, so only the time watched decides about the reward.
        Settle(watch ? 5.1 : 2.0);
        EXPECT_EQ(Ads().RewardedSecondsLeft() > 0, !watch);
        EXPECT_EQ(Tap(AdNetworkSandbox::CloseButtonName), 0);
        Settle(0.1);
        std::vector<std::string> expected = {"r.gone", "impression:rewarded_video:0.02"};
        if (watch) expected.push_back("r.rewarded:Coins");
        expected.push_back("r.closed");
        auto got = Take();
        // The size is checked before the resize, which would otherwise pad a list that is too
        // short with empty texts and blur the failure.
        ASSERT_GE(got.size(), expected.size());
        got.resize(expected.size());  // the next load's answer follows
        EXPECT_EQ(got, expected);
        Settle(0.2);
        EXPECT_TRUE(Ads().IsRewardedVideoAvailable()) << "a close loads the next video";
    }
}

TEST_F(AdNetworkSandboxTest, CappedPlacementsAndEmptyInventoryRefuseToShow) {
    auto settings = Quick();
    settings.cappedPlacements = {"Capped"};
    settings.rewarded.fillRate = 0.0;
    Start(settings);
    Ads().LoadInterstitial();
    Settle(0.2);
    Take();
    EXPECT_TRUE(Ads().IsInterstitialPlacementCapped("Capped"));
    EXPECT_FALSE(Ads().IsInterstitialPlacementCapped("Main"));
    EXPECT_TRUE(Ads().IsRewardedVideoPlacementCapped("Capped"));
    Ads().ShowInterstitial("Capped");
    // The two refusals have different causes: the interstitial is loaded but its placement is
    // capped, while "Coins" is not capped and has no video, because the rewarded fill rate is 0.
    Ads().ShowRewardedVideo("Coins");
    Settle(0.1);
    EXPECT_FALSE(Ads().IsShowing());
    EXPECT_TRUE(Ads().IsInterstitialReady()) << "a refused show keeps the ad";
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          std::string("i.showFailed:") + AdNetworkSandbox::CappedError,
                          std::string("r.showFailed:") + AdNetworkSandbox::NotReadyError}));
}

TEST_F(AdNetworkSandboxTest, BannerLoadFailuresThenAStripAtTheBottom) {
    auto settings = Quick();
    settings.bannerLoadFailures = 2;
    settings.banner.revenue = 0.001;
    Start(settings);
    Take();
    // With two failures configured, the first two loads fail and the third succeeds. Each round
    // waits for its answer before asking again.
    for (int i = 0; i < 3; ++i) {
        Ads().LoadBanner();
        Settle(0.2);
    }
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          std::string("b.failed:") + AdNetworkSandbox::NoFillError,
                          std::string("b.failed:") + AdNetworkSandbox::NoFillError, "b.loaded"}));
    Ads().DisplayBanner();
    Settle(0.1);
    ASSERT_TRUE(Ads().IsBannerOnScreen());
    auto* strip = E().FindObject("Strip");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetComponent<engine::RectTransform>()->anchorMin().y, 0.0f);
    // Layouts keep clear of the strip while it shows, and only then.
    const float top = engine::RectTransform::FrameOf(*strip).ScreenRect().YMax();
    EXPECT_GT(top, 0.0f);
    EXPECT_NEAR(engine::ScreenCover::BottomPixels(E()), top, 0.5f);
    Ads().HideBanner();
    EXPECT_FALSE(Ads().IsBannerOnScreen());
    EXPECT_EQ(engine::ScreenCover::BottomPixels(E()), 0.0f);
    // No new load is needed, because hiding keeps the loaded banner, whereas the destroy further
    // down removes its objects.
    Ads().DisplayBanner();
    EXPECT_TRUE(Ads().IsBannerOnScreen()) << "a hidden banner shows again";
    EXPECT_NEAR(engine::ScreenCover::BottomPixels(E()), top, 0.5f);
    Ads().HideBanner();
    Ads().DestroyBanner();
    Settle(0.1);
    EXPECT_EQ(E().FindObject(AdNetworkSandbox::BannerName), nullptr);
    EXPECT_EQ(engine::ScreenCover::BottomPixels(E()), 0.0f);
    // Each display counts as an impression, so showing the hidden banner again adds a second one.
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"impression:banner:0.001", "impression:banner:0.001"}));
}

TEST_F(AdNetworkSandboxTest, SettingsCallsAreRecorded) {
    Ads().SetConsent(false);
    Ads().SetMetaData("do_not_sell", "true");
    Ads().SetSegment({{"RAMMemory", "4096"}, {"paying", false}});
    Ads().SetUserId("af-1");
    Ads().ShouldTrackNetworkState(true);
    Ads().OnApplicationPause(true);
    Ads().AdQualityStart("app-key-1");
    Ads().AdQualitySetUserConsent(false);
    // The calls are recorded away from the test's thread, so their entries are complete only once
    // the device is idle.
    D().WaitIdle();
    std::vector<std::string> lines;
    for (const auto& e : Recorded(AdNetworkSandbox::Vendor))
        lines.push_back(e.call + " " + e.arguments.dump());
    // The lines follow the order of the calls, all made before Init. Within an object the JSON
    // library writes keys in sorted order, which the expected texts must keep to.
    const std::vector<std::string> expected = {
        R"(setConsent {"consent":false})",
        R"(setMetaData {"key":"do_not_sell","value":"true"})",
        R"(setSegment {"segment":{"RAMMemory":"4096","paying":false}})",
        R"(setUserId {"id":"af-1"})",
        R"(shouldTrackNetworkState {"track":true})",
        R"(onApplicationPause {"paused":true})",
        R"(adQuality.start {"appKey":"app-key-1"})",
        R"(adQuality.setUserConsent {"consent":false})",
    };
    EXPECT_EQ(lines, expected);
    Ads().Init("app-key-1");
    Settle(0.3);
    // The segment is answered once the SDK is initialised.
    const auto answers = Recorded(AdNetworkSandbox::Vendor, "onSegmentReceived");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].arguments["segment"], R"({"RAMMemory":"4096","paying":false})");
}

TEST_F(AdNetworkSandboxTest, BannerClickOpensALandingScreenThatTheResumeCloses) {
    Start(Quick());
    Ads().LoadBanner();
    Settle(0.2);
    Ads().ClickBanner();  // loaded but not on screen: nothing to press
    Ads().DisplayBanner();
    Settle(0.1);
    Take();
    // The full path leads to the click area inside the banner's own strip.
    EXPECT_EQ(Tap(std::string(AdNetworkSandbox::BannerName) + "/Strip/" +
                  AdNetworkSandbox::BannerClickAreaName),
              0);
    Settle(0.1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"b.clicked", "b.presented", "b.left"}));
    Ads().OnApplicationPause(true);
    Settle(0.1);
    // Going to the background raises no event; the landing screen is dismissed on the way back.
    EXPECT_TRUE(Take().empty());
    Ads().OnApplicationPause(false);
    // A second pause and resume finds no landing screen left to close, so a single dismissal is
    // expected.
    Ads().OnApplicationPause(true);
    Ads().OnApplicationPause(false);  // the screen closes once
    Settle(0.1);
    EXPECT_EQ(Take(), std::vector<std::string>{"b.dismissed"});
}

TEST_F(AdNetworkSandboxTest, APauseHoldsTheRewardedCountdownAndTheCloseDelay) {
    auto settings = Quick();
    settings.rewardedSeconds = 4.0;
    settings.closeDelaySeconds = 2.0;
    Start(settings);
    Ads().ShowRewardedVideo("Coins");
    Settle(1.0);
    // The countdown goes from 4.0 to 3.0 after one second, stays there through ten paused seconds,
    // reaches 1.0 after two more and ends within the last 1.1.
    EXPECT_NEAR(Ads().RewardedSecondsLeft(), 3.0, 0.05);
    Ads().OnApplicationPause(true);
    Settle(10.0);
    EXPECT_NEAR(Ads().RewardedSecondsLeft(), 3.0, 0.05) << "the countdown stands still";
    Ads().OnApplicationPause(false);
    Settle(2.0);
    EXPECT_NEAR(Ads().RewardedSecondsLeft(), 1.0, 0.05);
    Take();
    Settle(1.1);
    // The reward comes when the countdown ends, not with the close, which has not been called yet.
    EXPECT_EQ(Take(), std::vector<std::string>{"r.rewarded:Coins"});
    Ads().Close();

    Ads().LoadInterstitial();
    Settle(0.2);
    Ads().ShowInterstitial("Main");
    // Paused straight after the show, so almost none of the 2.0 seconds of delay has run. The 3.0
    // paused seconds would be enough if they counted; the 2.1 after the resume are.
    Ads().OnApplicationPause(true);
    Settle(3.0);
    auto* close = E().FindObject(AdNetworkSandbox::CloseButtonName, true);
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->ActiveSelf()) << "paused time does not count towards the close delay";
    Ads().OnApplicationPause(false);
    Settle(2.1);
    EXPECT_TRUE(close->ActiveSelf());
}

TEST_F(AdNetworkSandboxTest, ALateRewardArrivesAfterTheClose) {
    auto settings = Quick();
    settings.rewardedSeconds = 2.0;
    Start(settings);
    // The video ends at 2.0 seconds and its reward is due 0.6 later, at about 2.6. The close comes
    // at 2.05, so the check at 2.15 finds no reward yet and the one at 2.75 does.
    Ads().SetRewardCallbackDelay(0.6);
    Ads().ShowRewardedVideo("Coins");
    Settle(2.05);
    Ads().Close();
    Settle(0.1);
    // Searched rather than compared as a whole, since the list also holds events from the start
    // and the show.
    auto got = Take();
    EXPECT_TRUE(std::find(got.begin(), got.end(), "r.closed") != got.end());
    EXPECT_TRUE(std::find(got.begin(), got.end(), "r.rewarded:Coins") == got.end());
    Settle(0.6);
    got = Take();
    EXPECT_TRUE(std::find(got.begin(), got.end(), "r.rewarded:Coins") != got.end());
}

TEST_F(AdNetworkSandboxTest, ImpressionsCarryTheDeviceRegion) {
    for (const char* region : {"US", "DE", "BR"}) {
        SCOPED_TRACE(region);
        Restart();
        platform::Sandbox sandbox;
        sandbox.device.region = region;
        D().Configure(sandbox);
        // Start copies the current settings before changing the ad network's part, so the region
        // set above stays in force.
        Start(Quick());
        Ads().LoadInterstitial();
        Settle(0.2);
        Ads().ShowInterstitial("Main");
        Settle(0.1);
        // The impression callback writes this list from the platform thread, so it is read under
        // the same mutex.
        std::lock_guard lock(mutex);
        ASSERT_EQ(countries.size(), 1u);
        EXPECT_EQ(countries[0], region);
        // Emptied so that the next region again finds exactly one entry.
        countries.clear();
    }
}

TEST_F(AdNetworkSandboxTest, SegmentAnswerIntegrationCheckAndTestSuite) {
    Start(Quick());
    Take();
    Ads().SetSegment({{"AdSource", "organic"}});
    // Once the SDK is initialised a segment is answered right away; one set earlier has to wait
    // for Init.
    Settle(0.1);
    EXPECT_EQ(Take(), std::vector<std::string>{R"(segment:{"AdSource":"organic"})"});

    Ads().ValidateIntegration();
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "SDK initialized - VERIFIED"));
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "Listener set - VERIFIED"));

    // Initialised without the test-suite metadata: the suite stays closed.
    Ads().LaunchTestSuite();
    EXPECT_FALSE(Ads().IsTestSuiteShowing());
    EXPECT_TRUE(LogHas(engine::LogLevel::Warning, "test suite is off"));

    Restart();
    // The switch is set after the restart and before Start initialises the SDK, so it is in place
    // when initialisation runs.
    Ads().SetMetaData("is_test_suite", "enable");
    Start(Quick());
    Ads().LaunchTestSuite();
    Settle(0.1);
    ASSERT_TRUE(Ads().IsTestSuiteShowing());
    // The path picks the close button that belongs to the suite's own panel, since ad panels use
    // the same button name.
    EXPECT_EQ(Tap(std::string("AdTestSuite/") + AdNetworkSandbox::CloseButtonName), 0);
    Settle(0.1);
    EXPECT_FALSE(Ads().IsTestSuiteShowing());
    const auto launches = Recorded(AdNetworkSandbox::Vendor, "launchTestSuite");
    // The launch refused before the restart is not among these entries, so the one found is the
    // launch that opened the suite.
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].arguments["enabled"], true);
}

}  // namespace
