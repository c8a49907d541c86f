// The game's ad rules on remote configuration: the interstitial gate, its counters and resets,
// rewarded offers with their switches and no-fill reports, the banner switch, and the outcomes
// of the pending requests.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/ads/AdManager.h"
#include "game/ads/SDKManager.h"
#include "sdk/Ravelin.h"
#include "tests/game/AdsFixture.h"

namespace {

using game_test::FakeAdsSdk;
using ravelin::Ravelin;
using zoofold::AdManager;
using zoofold::SDKManager;

// Tests that call StartWith get a fresh engine, emptied preferences and an SDK fake with an empty
// call list, so a table loop can run many cases in one test without counters or recorded calls
// leaking from one row into the next.
class AdManagerTest : public game_test::AdsFixture {};

// Each row stores an elapsed time, makes the earlier requests, then checks one more. By default
// both limits must be met: 60 s is enough for a first request and 59 s is not. Switches such as
// review mode or a disabled placement refuse even with 5000 s and five earlier requests, where
// time and count alone would pass.
TEST_F(AdManagerTest, InterstitialGate) {
    struct Case {
        const char* what = "";
        std::map<std::string, std::string> remote = {};
        int elapsed = 0;  // stored seconds of play since the last interstitial
        // The checked request counts too: with a frequency of 3, one earlier request makes it the
        // second and refuses it, two make it the third and let it through.
        int earlier = 0;  // requests made before the one checked
        bool review = false;
        bool ready = true;  // the SDK has one
        bool adsDisabled = false;
        const char* variant = "scene_load";
        bool shown = false;
    };
    using R = std::map<std::string, std::string>;
    // With this value one limit is enough, and the defaults are stricter: the first request is
    // refused at 0 s, while the second request, or 3600 s of play, passes. The value 2 in a later
    // row selects the same rule.
    const R either = {{"INTERSTITIAL_AD_INTERVAL_DEPENDENCY", "0"}};
    // clang-format off
    const std::vector<Case> cases = {
        {.what = "defaults, 59 s", .elapsed = 59},
        {.what = "defaults, 60 s", .elapsed = 60, .shown = true},
        {.what = "defaults, 60 s, none ready", .elapsed = 60, .ready = false},
        {.what = "review mode", .elapsed = 5000, .earlier = 5, .review = true},
        {.what = "INTERSTITIALS_ACTIVE false", .remote = {{"INTERSTITIALS_ACTIVE", "FALSE"}},
         .elapsed = 5000, .earlier = 5},
        {.what = "placement disabled, variant lower-cased",
         .remote = {{"interstitials_disabled_scene_load", "true"}}, .elapsed = 5000, .earlier = 5,
         .variant = "Scene_Load"},
        {.what = "another placement still shows",
         .remote = {{"interstitials_disabled_scene_load", "true"}}, .elapsed = 5000,
         .variant = "level_end", .shown = true},
        {.what = "adsDisabled stored", .elapsed = 5000, .earlier = 5, .adsDisabled = true},
        {.what = "both: shorter time", .remote = {{"INTERSTITIAL_AD_TIME_INTERVAL", "30"}},
         .elapsed = 30, .shown = true},
        {.what = "both: third request needed, second made",
         .remote = {{"INTERSTITIAL_AD_FREQUENCY_INTERVAL", "3"}}, .elapsed = 600, .earlier = 1},
        {.what = "both: third request made",
         .remote = {{"INTERSTITIAL_AD_FREQUENCY_INTERVAL", "3"}}, .elapsed = 600, .earlier = 2,
         .shown = true},
        {.what = "both: count met, time not", .elapsed = 10, .earlier = 9},
        {.what = "either: first request", .remote = either},
        {.what = "either: second request", .remote = either, .earlier = 1, .shown = true},
        {.what = "either: 3599 s", .remote = either, .elapsed = 3599},
        {.what = "either: an hour", .remote = either, .elapsed = 3600, .shown = true},
        {.what = "either: shorter time",
         .remote = {{"INTERSTITIAL_AD_INTERVAL_DEPENDENCY", "2"},
                    {"INTERSTITIAL_AD_TIME_INTERVAL", "100"}},
         .elapsed = 100, .shown = true},
        {.what = "either: more requests",
         .remote = {{"INTERSTITIAL_AD_INTERVAL_DEPENDENCY", "0"},
                    {"INTERSTITIAL_AD_FREQUENCY_INTERVAL", "5"}},
         .earlier = 3},
        {.what = "either: met but none ready", .remote = either, .elapsed = 3600, .ready = false},
        {.what = "unparsable time: the default",
         .remote = {{"INTERSTITIAL_AD_TIME_INTERVAL", "soon"}}, .elapsed = 59},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartWith(c.remote);
        // Has to follow StartWith, which deletes all preferences and lets a second of game time
        // pass before it returns.
        E().Prefs().SetInt(AdManager::TimeSinceLastInterstitialKey, c.elapsed);
        AdManager::SetAdsDisabled(c.adsDisabled);
        // Written for every row, false included, so that a review row cannot decide the result of
        // the one after it.
        SDKManager::reviewMode() = c.review;
        // These requests are refused but still raise the count, which is how a row reaches its
        // frequency limit. The fake must have no interstitial ready until they are done, or one of
        // them could be shown and stop the test here.
        for (int i = 0; i < c.earlier; ++i) ASSERT_FALSE(RequestInterstitial(c.variant));
        sdk->interstitialReady = c.ready;  // the earlier requests found none ready
        // Shown means that the SDK was asked for an interstitial during this call; no outcome is
        // raised afterwards.
        EXPECT_EQ(RequestInterstitial(c.variant), c.shown);
        // Refused requests count in every mode: the review row ends at 6 after five earlier ones.
        // A shown one counts as well and is not reset here, because only its closing clears the
        // counter.
        EXPECT_EQ(AdManager::interstitialCount(), c.earlier + 1);
    }
}

// The completion callback belongs to one request and runs once, on failure as well as on closing.
// Only closing clears the count and the time, so a failed show does not cost the player's progress
// towards the next one.
TEST_F(AdManagerTest, ClosedInterstitialResetsBothCountersAFailedOneNeither) {
    StartWith({});
    E().Prefs().SetInt(AdManager::TimeSinceLastInterstitialKey, 75);
    sdk->interstitialReady = true;
    std::vector<std::string> done;
    AdManager::ShowInterstitial("scene_load", false, [&] { done.push_back("first"); });
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "Interstitial Show"));
    EXPECT_TRUE(done.empty()) << "waits for the SDK's outcome";
    Ravelin::InterstitialFailEvent().Raise();
    EXPECT_EQ(done, (std::vector<std::string>{"first"}));
    EXPECT_EQ(AdManager::interstitialCount(), 1);
    // Since the failure kept the 75 s and the count of 1, the next request passes the gate at
    // once, as count 2 with more than the default 60 s.
    EXPECT_EQ(AdManager::timeFromLastInterstitial(), 75);

    AdManager::ShowInterstitial("scene_load", false, [&] { done.push_back("second"); });
    Ravelin::InterstitialCloseEvent().Raise();
    Ravelin::InterstitialCloseEvent().Raise();  // a stray notification calls nothing again
    EXPECT_EQ(done, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(AdManager::interstitialCount(), 0);
    EXPECT_EQ(AdManager::timeFromLastInterstitial(), 0);
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "Resetting Interstitial, time too? True"));

    // The next request starts from count 1 and time 0: refused until a minute of play.
    EXPECT_FALSE(RequestInterstitial());
    EXPECT_EQ(AdManager::interstitialCount(), 1);
}

// The first switch clears the request count; the second clears the elapsed time as well, but only
// together with the first. So true/false gives 0 and 40, while false/true leaves 3 and 40. A
// cancelled video resets nothing even with both on, and the values are read without regard to
// case.
TEST_F(AdManagerTest, WatchedVideoResetsTheInterstitialCountersWhenSwitchedOnRemotely) {
    struct Case {
        const char* reset;  // "RESET_INTERSTITIAL_INTERVAL"
        const char* queue;  // "RV_RESET_INT_QUEUE"
        FakeAdsSdk::Answer answer;
        int count;  // after the video
        int time;
    };
    const Case cases[] = {
        {"false", "false", FakeAdsSdk::Answer::Watched, 3, 40},
        {"true", "false", FakeAdsSdk::Answer::Watched, 0, 40},
        {"TRUE", "True", FakeAdsSdk::Answer::Watched, 0, 0},
        {"true", "true", FakeAdsSdk::Answer::Cancelled, 3, 40},
        {"false", "true", FakeAdsSdk::Answer::Watched, 3, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reset) + " " + c.queue);
        StartWith({{"RESET_INTERSTITIAL_INTERVAL", c.reset}, {"RV_RESET_INT_QUEUE", c.queue}});
        // Init picks up the two reset switches. StartWith has already made the remote values
        // ready, so they apply without any game time passing.
        AdManager::Init();
        E().Prefs().SetInt(AdManager::TimeSinceLastInterstitialKey, 40);
        // Three refused requests bring the count to 3, the number that rows without a reset expect
        // to find unchanged. The stored 40 s stays under the default minute.
        for (int i = 0; i < 3; ++i) ASSERT_FALSE(RequestInterstitial());
        sdk->rewardedReady = true;
        sdk->answer = c.answer;
        // The fake gives its answer during this call, so the counters can be checked right after
        // it.
        AdManager::ShowRewarded("menu_unlock", nullptr, "", nullptr);
        EXPECT_EQ(AdManager::interstitialCount(), c.count);
        EXPECT_EQ(AdManager::timeFromLastInterstitial(), c.time);
    }
}

// Does without StartWith, which asserts that the configuration is ready straight after its Init
// and so cannot be used with a late answer.
TEST_F(AdManagerTest, ResetSwitchesArePolledEverySecondUntilBothArePresent) {
    platform::Sandbox sandbox;
    sandbox.remoteConfig.values = {{"RESET_INTERSTITIAL_INTERVAL", "true"},
                                   {"RV_RESET_INT_QUEUE", "true"}};
    sandbox.remoteConfig.latencySeconds = 1.5;  // the fetch answers after the first poll
    D().Configure(sandbox);
    Start();
    zoofold::RemoteConfigManager::Init();
    AdManager::Init();
    // Time runs to 1.2 s, past the poll at about 1 s but short of the answer at 1.5 s. The next
    // Settle reaches 2.7 s, so the poll at about 2 s finds both values.
    Settle(1.2);
    EXPECT_FALSE(AdManager::resetInterstitialInterval()) << "not loaded yet: the defaults";
    Settle(1.5);
    EXPECT_TRUE(AdManager::resetInterstitialInterval());
    EXPECT_TRUE(AdManager::resetInterstitialQueue());
}

// The started callback is heard in every case, but its place differs: before the result when a
// video is shown, after "false" when the offer is refused. Cancelled and failed videos both report
// false. A no-fill report is made only when the switches allow the offer and the SDK has no video;
// review mode with a video ready makes no SDK call at all.
TEST_F(AdManagerTest, RewardedOfferSwitchesAndOutcomes) {
    struct Case {
        const char* what = "";
        std::map<std::string, std::string> remote = {};
        bool review;
        bool ready;
        FakeAdsSdk::Answer answer;
        std::vector<std::string> outcome;  // what the request's callbacks heard, in order
        std::vector<std::string> sdkCalls;
    };
    using A = FakeAdsSdk::Answer;
    const std::vector<Case> cases = {
        {"watched", {}, false, true, A::Watched, {"started", "true"}, {"rewarded:menu_unlock_b"}},
        {"cancelled",
         {},
         false,
         true,
         A::Cancelled,
         {"started", "false"},
         {"rewarded:menu_unlock_b"}},
        {"failed", {}, false, true, A::Failed, {"started", "false"}, {"rewarded:menu_unlock_b"}},
        {"no fill: reported",
         {},
         false,
         false,
         A::Watched,
         {"false", "started"},
         {"no-fill:menu_unlock"}},
        {"no fill, checks off",
         {{"check_no_fill", "false"}},
         false,
         false,
         A::Watched,
         {"false", "started"},
         {}},
        {"review mode", {}, true, true, A::Watched, {"false", "started"}, {}},
        {"video_active false",
         {{"video_active", "False"}},
         false,
         true,
         A::Watched,
         {"false", "started"},
         {}},
        {"placement off",
         {{"rewarded_disabled_menu_unlock", "true"}},
         false,
         true,
         A::Watched,
         {"false", "started"},
         {}},
        {"another placement off",
         {{"rewarded_disabled_earn_skips", "true"}},
         false,
         true,
         A::Watched,
         {"started", "true"},
         {"rewarded:menu_unlock_b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartWith(c.remote);
        SDKManager::reviewMode() = c.review;
        sdk->rewardedReady = c.ready;
        sdk->answer = c.answer;
        std::vector<std::string> heard;
        // The suffix is added to the name for the show only: the SDK is asked for Menu_Unlock_b,
        // while a no-fill report names plain menu_unlock.
        AdManager::ShowRewarded(
            "Menu_Unlock", [&](bool watched) { heard.push_back(watched ? "true" : "false"); }, "_b",
            [&] { heard.push_back("started"); });
        EXPECT_EQ(heard, c.outcome);
        // Variants are lower-cased for switches and reports, not for the show.
        std::vector<std::string> calls = sdk->calls;
        for (auto& call : calls)
            if (call == "rewarded:Menu_Unlock_b") call = "rewarded:menu_unlock_b";
        // Compares the whole call list, so an empty expectation proves that the SDK was neither
        // asked for a video nor told of a missing one.
        EXPECT_EQ(calls, c.sdkCalls);
        // Answered requests leave nothing pending for a later notification.
        Ravelin::VideoCancelEvent().Raise();
        Ravelin::VideoDisplayEvent().Raise();
        EXPECT_EQ(heard, c.outcome);
    }
}

// The once-only memory is kept per variant: three taps on menu_unlock give one report and
// earn_skips gives its own. After a check that finds a video, menu_unlock may be reported again,
// which makes the third.
TEST_F(AdManagerTest, NoFillReportedOncePerVariantUntilItFillsAgain) {
    StartWith({{"check_no_fill_once_per_variant", "true"}});
    for (int tap = 0; tap < 3; ++tap)
        EXPECT_FALSE(AdManager::IsRewardedAvailable("menu_unlock", ""));
    EXPECT_FALSE(AdManager::IsRewardedAvailable("earn_skips", ""));
    EXPECT_EQ(sdk->Calls("no-fill:"),
              (std::vector<std::string>{"no-fill:menu_unlock", "no-fill:earn_skips"}));
    sdk->rewardedReady = true;
    EXPECT_TRUE(AdManager::IsRewardedAvailable("menu_unlock", ""));
    sdk->rewardedReady = false;
    EXPECT_FALSE(AdManager::IsRewardedAvailable("menu_unlock", ""));
    EXPECT_EQ(sdk->Calls("no-fill:").size(), 3u) << "filled once: reported again";

    // Without the switch every unavailable request reports.
    StartWith({});
    for (int tap = 0; tap < 3; ++tap)
        EXPECT_FALSE(AdManager::IsRewardedAvailable("menu_unlock", ""));
    // StartWith installed a fake with an empty list, so these three reports come from the three
    // taps alone.
    EXPECT_EQ(sdk->Calls("no-fill:").size(), 3u);
}

// Only one result callback is held at a time. No answer is set on the fake, so the first request
// is still open when the second arrives; its callback is then dropped without being called, not
// even with false.
TEST_F(AdManagerTest, NewerRequestReplacesThePendingCallback) {
    StartWith({});
    sdk->rewardedReady = true;
    std::vector<std::string> heard;
    AdManager::ShowRewarded(
        "menu_unlock", [&](bool) { heard.push_back("first"); }, "", nullptr);
    AdManager::ShowRewarded(
        "level_up_unlock", [&](bool w) { heard.push_back(w ? "2:yes" : "2:no"); }, "", nullptr);
    Ravelin::VideoSuccessEvent().Raise();
    EXPECT_EQ(heard, (std::vector<std::string>{"2:yes"}));
}

// The banner needs its remote switch on, no review mode and no stored removal of ads. A switch
// value that is not a bool, such as "0", falls back to the default, which is on.
TEST_F(AdManagerTest, BannerSwitch) {
    struct Case {
        const char* what = "";
        std::map<std::string, std::string> remote = {};
        bool review;
        bool adsDisabled;
        bool shown;
    };
    const Case cases[] = {
        {"defaults", {}, false, false, true},
        {"BANNERS_ACTIVE false", {{"BANNERS_ACTIVE", "false"}}, false, false, false},
        {"BANNERS_ACTIVE not a bool: the default", {{"BANNERS_ACTIVE", "0"}}, false, false, true},
        {"review mode", {}, true, false, false},
        {"adsDisabled", {}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartWith(c.remote);
        SDKManager::reviewMode() = c.review;
        AdManager::SetAdsDisabled(c.adsDisabled);
        AdManager::HideBanner();  // nothing requested yet: nothing to hide
        AdManager::ShowBanner();
        AdManager::ShowBanner();  // requested once per run
        EXPECT_EQ(sdk->Calls("banner").size(), c.shown ? 1u : 0u);
        EXPECT_EQ(AdManager::banerIsActive(), c.shown);
        // The HideBanner call made before any request must not reach the SDK, even in the rows
        // where a banner is shown later.
        EXPECT_TRUE(sdk->Calls("hide banner").empty());
    }
    // Buying the removal of ads hides it and keeps it off.
    StartWith({});
    AdManager::ShowBanner();
    SDKManager::BlockAdsAfterBuyingInapp();
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"banner", "hide banner"}));
    // The purchase is stored as a preference, the same flag that SetAdsDisabled controls in the
    // rows above.
    EXPECT_EQ(E().Prefs().GetInt(AdManager::AdsDisabledKey, 0), 1);
    EXPECT_FALSE(RequestInterstitial());
}

// A fetch waits for a rewarded video to become available, calls back once and then ends. It also
// ends, without calling back, when its owner is gone.
TEST_F(AdManagerTest, FetchRVPollsEverySecondWhileItsOwnerExists) {
    StartWith({{"check_no_fill", "false"}});
    engine::GameObject& owner = E().CreateObject("Shop");
    int fetched = 0;
    // The second fetch for the same owner is ignored. Its callback would add 100, so an accepted
    // duplicate would show up in the total, which must be exactly 1.
    AdManager::FetchRV(&owner, "menu_unlock", [&] { ++fetched; });
    AdManager::FetchRV(&owner, "menu_unlock", [&] { fetched += 100; });  // one poll per owner
    EXPECT_EQ(AdManager::activeRvFetches().size(), 1u);
    Settle(2.5);
    EXPECT_EQ(fetched, 0);
    sdk->rewardedReady = true;
    // Game time goes from 2.5 s to 3.6 s, which takes in the poll at about 3 s, the first one
    // after the video became ready.
    Settle(1.1);
    EXPECT_EQ(fetched, 1);
    EXPECT_TRUE(AdManager::activeRvFetches().empty()) << "removed the frame after";

    // Readiness is switched off first, so the new fetch cannot finish before its owner is
    // destroyed. It comes back on afterwards, which leaves the missing owner as the only reason
    // for the callback to stay silent.
    sdk->rewardedReady = false;
    engine::GameObject& gone = E().CreateObject("Gone");
    AdManager::FetchRV(&gone, "menu_unlock", [&] { ++fetched; });
    E().Destroy(&gone);
    sdk->rewardedReady = true;
    Settle(1.5);
    EXPECT_EQ(fetched, 1);
    EXPECT_TRUE(AdManager::activeRvFetches().empty());
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "owner is null"));
}

}  // namespace
