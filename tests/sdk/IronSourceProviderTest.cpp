// The ads provider on the simulated ad network, with the framework services running: the start
// with consent, metadata and segment, interstitial load retries on the engine's virtual clock,
// rewarded outcomes and their counters, the banner before initialisation and while unwanted,
// placement capping and the impressions handed on. Network answers cross to the main thread.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/script/ScriptRunner.h"
#include "framework/threading/ThreadUtility.h"
#include "sdk/Ravelin.h"
#include "sdk/ads/IronSourceProvider.h"
#include "tests/privacy/ServicesFixture.h"

namespace {

using platform::AdNetworkSandbox;
using ravelin::IronSourceProvider;
using ravelin::Ravelin;

// Fixture that builds one provider on the simulated network and records what it raises. Make
// creates it without initialising, so a test can attach Watch before the first event; Started goes
// on to consent and initialisation. Watch fills events and times, Take empties events alone, and
// Calls reads back what reached the ad network. Settings count once they are passed to Configure.
class IronSourceProviderTest : public testing_support::ServicesFixture {
  protected:
    // Starts the framework with `settings` for the ad network and creates the provider.
    IronSourceProvider& Make(platform::AdNetworkSettings settings = Quick()) {
        // Changes just the ad network part of the current settings, so what a test configured
        // beforehand, such as the device region or limited ad tracking, survives Make.
        platform::Sandbox sandbox = D().Settings();
        sandbox.adNetwork = std::move(settings);
        D().Configure(sandbox);
        // Hands out the address of the fixture's own map, so entries a test puts in `remote`
        // before calling Make are there when the framework starts.
        Ravelin::SetRemoteValuesSource([this] { return &remote; });
        Start();
        // The popup is accepted after half a second of running, and the framework gets another 0.2
        // s before the provider is created, so start-up is not mixed with the calls under test.
        Settle(0.5);
        D().Popup().Accept();
        Settle(0.2);
        // The SDK's own start-up makes no provider: the test makes the one under test.
        Ravelin::SetAdsProviderFactory(
            [](engine::GameObject&) -> ravelin::IAdsProvider* { return nullptr; });
        (void)Ravelin::Instance();
        // The component belongs to the engine object; the fixture keeps a plain pointer and the
        // test a reference.
        engine::GameObject& object = E().CreateObject(IronSourceProvider::TypeName);
        object.KeepAcrossLoads();
        provider = &object.AddComponent<IronSourceProvider>();
        return *provider;
    }
    // Gives consent before initialising, then waits 0.3 s, enough for the 0.1 s start of Quick.
    // Settings with a longer initLatencySeconds fail the check below, so such a test has to use
    // Make and initialise by itself.
    IronSourceProvider& Started(platform::AdNetworkSettings settings = Quick(),
                                bool autoCaching = false) {
        IronSourceProvider& p = Make(std::move(settings));
        p.SetConsent(true);
        p.Initialize(autoCaching);
        Settle(0.3);
        EXPECT_TRUE(p.IronSourceInitialized());
        return p;
    }
    // Short, equal latencies: an answer takes 0.1 s, so the usual Settle(0.3) covers one load with
    // room to spare. Tests with other waits change single fields of the result.
    static platform::AdNetworkSettings Quick() {
        platform::AdNetworkSettings s;
        s.initLatencySeconds = 0.1;
        s.interstitial.latencySeconds = 0.1;
        s.rewarded.latencySeconds = 0.1;
        s.banner.latencySeconds = 0.1;
        return s;
    }
    [[nodiscard]] double Now() { return E().GetTime().RealtimeSinceStartup(); }
    // Records "name" with the time whenever `list` is raised, and whether it ran on the main
    // thread.
    template <class... A>
    void Watch(engine::CallbackList<A...>& list, std::string name) {
        // The event's arguments are dropped; a test that needs the placement or the impression
        // adds its own callback. The name is copied into the callback, while `this` ties it to the
        // fixture.
        list.Add([this, name](A...) {
            events.push_back(name);
            times[name].push_back(Now());
            // Once set, the flag stays set, so a single stray callback anywhere in the test is
            // still reported by TearDown.
            if (!tessary::ThreadUtility::IsMainThread()) offMainThread = true;
        });
    }
    // Returns the names and leaves the list empty, so each check covers what was raised since the
    // previous Take. `times` is not cleared and keeps growing.
    [[nodiscard]] std::vector<std::string> Take() { return std::exchange(events, {}); }
    // Taps the object at `path` like a player; false when it cannot be tapped.
    bool Tap(std::string_view path) {
        // Runs a one-line script step by step, with a frame and a wait for the device after each
        // step, until the runner has no more to do. Status 0 means the tap succeeded.
        auto runner = engine::ScriptRunner::FromText("tap " + std::string(path) + "\n", "ad");
        while (runner.Step(E())) {
            E().StepFrame();
            D().WaitIdle();
        }
        return runner.Result().status == 0;
    }
    [[nodiscard]] std::vector<std::string> Calls(std::string_view call) {
        std::vector<std::string> out;
        // Each call becomes its arguments as compact JSON text, in the order recorded. Keys come
        // out sorted, capitals first, so expected strings must be written that way: "AdSource",
        // "RAMMemory", "tier".
        for (const auto& e : Recorded(AdNetworkSandbox::Vendor, call))
            out.push_back(e.arguments.dump());
        return out;
    }
    void TearDown() override {
        // Checked before the base class tears down, for every event that the test watched.
        EXPECT_FALSE(offMainThread) << "a provider callback ran off the main thread";
        ServicesFixture::TearDown();
    }

    // Remote values by key; fill it before Make.
    std::map<std::string, std::string> remote;
    // Set by Make and not owned here; null until then.
    IronSourceProvider* provider = nullptr;
    // Names of watched events in the order raised, since the last Take.
    std::vector<std::string> events;
    // For each watched name, the engine times at which it was raised, oldest first.
    std::map<std::string, std::vector<double>> times;
    bool offMainThread = false;
};

TEST_F(IronSourceProviderTest, StartPassesConsentMetadataSegmentAndKey) {
    struct Case {
        bool consent;
        const char* doNotSell;
        bool audienceNetwork;
    };
    // Consent and "do not sell" are opposites: consent true gives do_not_sell "false" and one
    // audience-network record, consent false gives "true" and none.
    for (const Case c : {Case{true, "false", true}, Case{false, "true", false}}) {
        SCOPED_TRACE(c.consent);
        // Each case expects exactly one call of each kind, so it has to begin with empty records.
        Restart();
        remote = {{"ironsource_custom_segment_name_1", "tier"},
                  {"ironsource_custom_segment_value_1", "gold"},
                  {"ironsource_custom_segment_name_2", "orphan"},  // no value: left out
                  {"IS_TEST_SUITE_ON", "true"}};
        // Stored before the provider exists. The source reaches the segment without hyphen,
        // underscore and space, as "googleadsuicampaign", and the subscription value 1 becomes
        // "paying":true.
        E().Prefs().SetString(IronSourceProvider::AdSourceKey, "google-ads_ui campaign");
        E().Prefs().SetInt(IronSourceProvider::HaveSubscriptionKey, 1);
        IronSourceProvider& p = Make();
        p.SetAppsFlyerId("af-device-1");
        p.SetConsent(c.consent);
        p.Initialize(false);
        // The network's answer takes 0.1 s, so straight after the call the provider must still
        // report false.
        EXPECT_FALSE(p.IronSourceInitialized()) << "ready only when the network says so";
        Settle(0.3);
        EXPECT_TRUE(p.IronSourceInitialized());

        EXPECT_EQ(
            Calls("setConsent"),
            std::vector<std::string>{c.consent ? R"({"consent":true})" : R"({"consent":false})"});
        EXPECT_EQ(Calls("adQuality.setUserConsent"), Calls("setConsent"));
        // The comparison includes the order: do_not_sell is sent first, then the test suite entry
        // that IS_TEST_SUITE_ON asks for.
        EXPECT_EQ(Calls("setMetaData"),
                  (std::vector<std::string>{
                      std::string(R"({"key":"do_not_sell","value":")") + c.doNotSell + "\"}",
                      R"({"key":"is_test_suite","value":"enable"})"}));
        EXPECT_EQ(Recorded("audience-network").size(), c.audienceNetwork ? 1u : 0u);
        EXPECT_EQ(Calls("setUserId"), std::vector<std::string>{R"({"id":"af-device-1"})"});
        EXPECT_EQ(Calls("init"),
                  std::vector<std::string>{R"({"appKey":"PLACEHOLDER-IRONSOURCE-APP-KEY"})"});
        // The quality module starts with the same arguments as the network itself, the app key.
        EXPECT_EQ(Calls("adQuality.start"), Calls("init"));
        EXPECT_EQ(Calls("setSegment"),
                  std::vector<std::string>{
                      R"({"segment":{"customParameters":{"AdSource":"googleadsuicampaign",)"
                      R"("RAMMemory":"4096","tier":"gold"},"paying":true}})"});
        for (const char* line :
             {"START Init IronSource", "END Init IronSource",
              "IronSourceProvider :: CompleteIronSourceInitialization",
              "IronSourceProvider :: onSegmentReceivedEvent :: {\"customParameters\""})
            EXPECT_TRUE(LogHas(engine::LogLevel::Info, line)) << line;
    }
}

TEST_F(IronSourceProviderTest, InterstitialLoadFailuresRetryWithGrowingDelaysUntilAFill) {
    auto settings = Quick();
    settings.interstitial.fillRate = 0.0;
    IronSourceProvider& p = Make(settings);
    // Attached before Initialize, because automatic caching raises the first request during the
    // settling that follows it.
    Watch(p.GetInterstitialRequestEvent, "request");
    Watch(p.InterstitialCachedFailEvent, "failed");
    Watch(p.InterstitialCachedSuccessfulEvent, "ready");
    p.SetConsent(true);
    p.Initialize(true);  // automatic caching: the first load follows the initialisation
    Settle(0.3);
    ASSERT_EQ(times["request"].size(), 1u);

    // Five failures in a row: each next load waits 2^(n/2) seconds after the failure.
    const double expected[] = {1.414, 2.0, 2.828, 4.0, 5.657};
    // The five waits add up to about 15.9 s and the five answers to 0.5 s, so the limit of 30 s is
    // ample. The loop stops at the sixth request while its answer is still out, which is why five
    // failures are expected.
    for (int i = 0; i < 300 && times["request"].size() < 6; ++i) Settle(0.1);
    ASSERT_EQ(times["request"].size(), 6u);
    ASSERT_EQ(times["failed"].size(), 5u);
    // Failure i is paired with the request after it: the first failure with the second request
    // gives 2^0.5 = 1.414 s, the fifth with the sixth 2^2.5 = 5.657 s.
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(times["request"][i + 1] - times["failed"][i], expected[i], 0.05);
    }
    // The counter equals the number of failures since the last fill, here five.
    EXPECT_EQ(p.RetryInterstitialAttempt(), static_cast<float>(times["failed"].size()));

    // A fill resets the sequence: the next failure waits 1.4 seconds again.
    Settle(0.2);
    // The sixth request has now failed too, so the next wait is 2^3 = 8 s.
    ASSERT_EQ(times["failed"].size(), 6u);
    platform::Sandbox sandbox = D().Settings();
    sandbox.adNetwork.interstitial.fillRate = 1.0;
    D().Configure(sandbox);  // while the sixth retry waits its 8 seconds
    // Covers the 8 s wait and the 0.1 s answer of the load that now fills.
    Settle(8.3);
    ASSERT_EQ(times["ready"].size(), 1u);
    EXPECT_EQ(p.RetryInterstitialAttempt(), 0.0f);
    EXPECT_TRUE(p.IsInterstitialReady("Main"));
    // The interstitial already loaded can still be shown; the setting hits the load that follows
    // its close.
    sandbox.adNetwork.interstitial.fillRate = 0.0;
    D().Configure(sandbox);
    p.ShowAdWithLocation("Main");
    Settle(0.1);
    D().AdNetwork().Close();  // the close loads the next one, which fails
    const std::size_t failures = times["failed"].size();
    // Waits at most 1 s for the failure, then at most 3 s for the retry. Comparing with counts
    // taken beforehand keeps the loops independent of how many events came earlier.
    for (int i = 0; i < 10 && times["failed"].size() == failures; ++i) Settle(0.1);
    ASSERT_EQ(times["failed"].size(), failures + 1);
    const std::size_t requests = times["request"].size();
    for (int i = 0; i < 30 && times["request"].size() == requests; ++i) Settle(0.1);
    // The last request and the last failure belong together here. Had the fill not reset the
    // counter, the wait would be far longer than 1.414 s.
    EXPECT_NEAR(times["request"].back() - times["failed"].back(), 1.414, 0.05);
}

TEST_F(IronSourceProviderTest, RewardedOutcomeIsDecidedASecondAfterTheClose) {
    struct Case {
        const char* name;
        double watchSeconds;  // before AdCloseButton
        double rewardDelay;   // of the network's reward callback after the countdown
        const char* outcome;
        std::int64_t canceled;
    };
    // The countdown lasts 5 s. Closing at 5.2 s comes after the reward, closing at 2 s means there
    // is none, and in the last case the close at 5.05 s precedes the reward at 5.0 + 0.55 = 5.55
    // s, still inside the second of waiting.
    const Case cases[] = {
        {"watched to the end", 5.2, 0.0, "success", 0},
        {"closed early", 2.0, 0.0, "canceled", 1},
        {"reward 0.5 s after the close", 5.05, 0.55, "success", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        auto settings = Quick();
        settings.rewardedSeconds = 5.0;
        IronSourceProvider& p = Started(settings);
        // The counters are compared with their values before the show, so the checks do not depend
        // on what the preferences held already.
        const auto showed = E().Prefs().GetInt(IronSourceProvider::ShowedVideoKey, 0);
        const auto canceled = E().Prefs().GetInt(IronSourceProvider::CanceledVideoKey, 0);
        D().AdNetwork().SetRewardCallbackDelay(c.rewardDelay);
        Watch(p.GetVideoRequestEvent, "request");
        Watch(p.VideoDisplayEvent, "display");
        Watch(p.VideoSuccessEvent, "success");
        Watch(p.VideoCanceledEvent, "canceled");
        Watch(p.VideoFailEvent, "fail");
        // A video is available although automatic caching is off: that switch does not hold back
        // rewarded videos.
        ASSERT_TRUE(p.IsVideoAvailable("Coins"));
        p.ShowVideo("Coins");
        EXPECT_TRUE(p.IsVideoShowed());
        Settle(c.watchSeconds);
        D().AdNetwork().Close();
        Settle(0.1);
        // The video counts as gone soon after the close, while its outcome is still open.
        EXPECT_FALSE(p.IsVideoShowed());
        const double closedAt = Now();
        EXPECT_EQ(Take(), (std::vector<std::string>{"request", "display"}));
        // Brings the time since the close to about 0.9 s, just short of the decision; the next 0.3
        // s carries it past one second.
        Settle(0.8);
        EXPECT_TRUE(Take().empty()) << "the outcome waits a second after the close";
        Settle(0.3);
        EXPECT_EQ(Take(), std::vector<std::string>{c.outcome});
        EXPECT_NEAR(times[c.outcome].front() - closedAt, 1.0, 0.15);
        // The show counts whether or not the player watched to the end; the canceled counter rises
        // just for the early close.
        EXPECT_EQ(E().Prefs().GetInt(IronSourceProvider::ShowedVideoKey, 0), showed + 1);
        EXPECT_EQ(E().Prefs().GetInt(IronSourceProvider::CanceledVideoKey, 0),
                  canceled + c.canceled);
        EXPECT_TRUE(
            LogHas(engine::LogLevel::Info, "IronSourceProvider :: ShowVideoForCoin :: Coins"));
        EXPECT_TRUE(LogHas(engine::LogLevel::Info, "IronSourceProvider :: showRewardedVideo OK"));
        EXPECT_TRUE(
            LogHas(engine::LogLevel::Info, "IronSourceProvider :: RewardedVideoAdClosedEvent"));
    }
}

TEST_F(IronSourceProviderTest, RewardedShowWithoutAVideoFailsAtTheEndOfTheFrame) {
    auto settings = Quick();
    settings.rewarded.fillRate = 0.0;
    IronSourceProvider& p = Make(settings);
    std::vector<std::string> failed;
    // Collects the placement, which Watch would drop, to show that each failure names the
    // placement asked for.
    p.VideoFailEvent.Add([&](const std::string& placement) { failed.push_back(placement); });
    p.ShowVideo("Coins");  // before initialisation
    EXPECT_TRUE(failed.empty()) << "not inside the call";
    // The failure is held back until the frame ends, so one frame is enough to deliver it, even
    // with no network running.
    Frames(1);
    EXPECT_EQ(failed, std::vector<std::string>{"Coins"});
    p.SetConsent(true);
    p.Initialize(false);
    Settle(0.3);
    EXPECT_FALSE(p.IsVideoAvailable("Coins"));
    p.ShowVideo("Shop");
    Frames(1);
    EXPECT_EQ(failed, (std::vector<std::string>{"Coins", "Shop"}));
    EXPECT_FALSE(p.IsVideoShowed());
    // With no video the request stops inside the provider: nothing is counted and the network is
    // not called. A refusal by the network takes another path, where the count is raised and then
    // taken back.
    EXPECT_EQ(E().Prefs().GetInt(IronSourceProvider::ShowedVideoKey, 0), 0);
    EXPECT_TRUE(Calls("showRewardedVideo").empty());
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "IronSourceProvider :: showRewardedVideo FAIL"));
}

TEST_F(IronSourceProviderTest, CappedPlacementsAreNeitherReadyNorShown) {
    auto settings = Quick();
    settings.cappedPlacements = {"Capped"};
    IronSourceProvider& p = Started(settings, true);
    Settle(0.3);
    // "Main" being ready proves that the ads are loaded, so the refusal of "Capped" comes from the
    // placement and not from a missing fill.
    EXPECT_TRUE(p.IsInterstitialReady("Main"));
    EXPECT_FALSE(p.IsInterstitialReady("Capped"));
    EXPECT_TRUE(p.IsVideoAvailable("Main"));
    EXPECT_FALSE(p.IsVideoAvailable("Capped"));
    p.ShowAdWithLocation("Capped");
    p.ShowVideo("Capped");
    Settle(0.1);
    EXPECT_FALSE(D().AdNetwork().IsShowing());
    EXPECT_FALSE(p.IsAdShow());
    EXPECT_TRUE(Calls("showInterstitial").empty());
    EXPECT_TRUE(Calls("showRewardedVideo").empty());
}

TEST_F(IronSourceProviderTest, InterstitialShowsOnceUntilClosedThenLoadsTheNext) {
    IronSourceProvider& p = Started(Quick(), true);
    Settle(0.3);
    // Attached after the first automatic load, so the one "request" expected below belongs to the
    // load that follows the close.
    Watch(p.InterstitialDisplayEvent, "display");
    Watch(p.InterstitialClickedEvent, "click");
    Watch(p.EndOfAdEvent, "end");
    Watch(p.GetInterstitialRequestEvent, "request");
    ASSERT_TRUE(p.IsInterstitialReady("Main"));
    p.ShowAdWithLocation("Main");
    EXPECT_TRUE(p.IsAdShow());
    p.ShowAdWithLocation("Other");  // one is on screen: nothing
    Settle(0.1);
    EXPECT_EQ(Calls("showInterstitial"), std::vector<std::string>{R"({"placement":"Main"})"});
    std::vector<std::string> placements;
    Settle(3.1);
    ASSERT_TRUE(Tap(std::string(AdNetworkSandbox::InterstitialPanelName) + "/" +
                    AdNetworkSandbox::ClickAreaName));
    ASSERT_TRUE(Tap(std::string(AdNetworkSandbox::InterstitialPanelName) + "/" +
                    AdNetworkSandbox::CloseButtonName));
    Settle(0.3);
    EXPECT_FALSE(p.IsAdShow());
    // The order matters: the end of the ad is reported before the next load is requested.
    EXPECT_EQ(Take(), (std::vector<std::string>{"display", "click", "end", "request"}));
    EXPECT_TRUE(p.IsInterstitialReady("Main")) << "the next one is loaded";
}

TEST_F(IronSourceProviderTest, BannerAskedForBeforeInitialisationLoadsOnceTheNetworkIsReady) {
    auto settings = Quick();
    // Longer than Started allows for, hence Make and a separate Initialize.
    settings.initLatencySeconds = 2.5;
    IronSourceProvider& p = Make(settings);
    Watch(p.BannerShowEvent, "show");
    p.SetConsent(true);
    p.Initialize(false);
    p.ShowBanner();
    // At 2.0 s the network is still starting, so earlier retries must not have reached it.
    Settle(2.0);
    EXPECT_TRUE(Calls("loadBanner").empty()) << "no load before the network is initialised";
    EXPECT_FALSE(p.IronSourceInitialized());
    Settle(1.0);  // initialised at 2.5 s; the retry of every second loads
    EXPECT_TRUE(p.IronSourceInitialized());
    EXPECT_EQ(Calls("loadBanner").size(), 1u);
    Settle(0.3);
    EXPECT_TRUE(p.IsBannerVisible());
    EXPECT_TRUE(D().AdNetwork().IsBannerOnScreen());
    EXPECT_EQ(Take(), std::vector<std::string>{"show"});
    // Checked without settling: the event is raised inside the call.
    p.ShowBanner();  // loaded: shown again at once, no new load
    EXPECT_EQ(Take(), std::vector<std::string>{"show"});
    EXPECT_EQ(Calls("loadBanner").size(), 1u);
}

TEST_F(IronSourceProviderTest, BannerLoadedWhileUnwantedIsHiddenAtOnce) {
    IronSourceProvider& p = Started();
    Watch(p.BannerShowEvent, "show");
    Watch(p.BannerHideEvent, "hide");
    p.ShowBanner();
    // The load takes 0.1 s, so the banner is already unwanted when it arrives. It stays cached but
    // off screen, and the single "hide" with no "show" means that it was not announced as shown.
    p.HideBanner();  // before the load answers
    Settle(0.3);
    EXPECT_TRUE(p.IsBannerCached());
    EXPECT_FALSE(p.IsBannerVisible());
    EXPECT_FALSE(D().AdNetwork().IsBannerOnScreen());
    EXPECT_EQ(Take(), std::vector<std::string>{"hide"});
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "IronSourceProvider OnBannerHide"));
}

TEST_F(IronSourceProviderTest, BannerLoadFailuresRetryWhileWantedAndClicksAreReported) {
    auto settings = Quick();
    // The first two loads fail and the third succeeds: three loads, and one destroy for each
    // failure. All fit into 0.6 s, so a failed load is retried sooner than the one-second retry
    // used before initialisation.
    settings.bannerLoadFailures = 2;
    IronSourceProvider& p = Started(settings);
    Watch(p.BannerShowEvent, "show");
    Watch(p.BannerIsNotShownEvent, "not shown");
    Watch(p.ClickOnBannerEvent, "click");
    p.ShowBanner();
    Settle(0.6);
    EXPECT_EQ(Calls("loadBanner").size(), 3u);
    EXPECT_EQ(Calls("destroyBanner").size(), 2u);
    EXPECT_EQ(Take(), (std::vector<std::string>{"not shown", "not shown", "show"}));
    ASSERT_TRUE(Tap(std::string(AdNetworkSandbox::BannerName) + "/Strip/" +
                    AdNetworkSandbox::BannerClickAreaName));
    Settle(0.1);
    EXPECT_EQ(Take(), std::vector<std::string>{"click"});
    // Pausing and resuming after the click stands for the player leaving for the advertiser and
    // coming back; both changes must be passed to the network, in that order.
    E().SetPaused(true);
    E().SetPaused(false);
    Settle(0.1);
    EXPECT_EQ(Calls("onApplicationPause"),
              (std::vector<std::string>{R"({"paused":true})", R"({"paused":false})"}));
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "IronSourceProvider :: OnBannerAdScreenDismissed"));

    // Unwanted: a failed load is not retried.
    Restart();
    // A single failure would be followed by a successful retry, so a second loadBanner call would
    // show that the provider ignored HideBanner.
    settings.bannerLoadFailures = 1;
    IronSourceProvider& again = Started(settings);
    again.ShowBanner();
    again.HideBanner();
    Settle(0.5);
    EXPECT_EQ(Calls("loadBanner").size(), 1u);
}

TEST_F(IronSourceProviderTest, ImpressionsReachTheTrackerAnalyticsAndAttribution) {
    struct Case {
        const char* name;
        const char* disableSending;
        bool tracked;
    };
    // "TRUE" stops just ImpressionDataReadyEvent. The revenue event and the analytics record are
    // expected in both cases.
    for (const Case c : {Case{"sending on", "", true}, Case{"sending off", "TRUE", false}}) {
        SCOPED_TRACE(c.name);
        Restart();
        platform::Sandbox sandbox = D().Settings();
        // Set after the restart and before the provider starts; it comes back as the country of
        // the impression.
        sandbox.device.region = "DE";
        D().Configure(sandbox);
        remote = {{"RAVELIN_DISABLE_SENDING_IMPRESSION_DATA_IS", c.disableSending}};
        auto settings = Quick();
        settings.interstitial.revenue = 0.04;
        IronSourceProvider& p = Started(settings, true);
        std::vector<ravelin::ImpressionData> tracked;
        std::vector<ravelin::ImpressionData> revenue;
        p.ImpressionDataReadyEvent.Add(
            [&](const ravelin::ImpressionData& d) { tracked.push_back(d); });
        p.AdRevenueEvent.Add([&](const ravelin::ImpressionData& d) { revenue.push_back(d); });
        Settle(0.3);
        p.ShowAdWithLocation("LevelEnd");
        Settle(0.2);

        // An assertion, since the lines below index the first element.
        ASSERT_EQ(revenue.size(), 1u);
        EXPECT_EQ(revenue[0].revenue, 0.04);
        EXPECT_EQ(revenue[0].adUnit, "interstitial");
        EXPECT_EQ(revenue[0].placement, "LevelEnd");
        EXPECT_EQ(revenue[0].adNetwork, "sandbox");
        EXPECT_EQ(revenue[0].instanceName, "Sandbox");
        EXPECT_EQ(revenue[0].country, "DE");
        EXPECT_EQ(revenue[0].allData["precision"], "BID");
        EXPECT_EQ(tracked.size(), c.tracked ? 1u : 0u);

        std::vector<nlohmann::json> logged;
        // Other analytics events may be recorded as well, so just the ad_impression ones are
        // counted. In them the placement is sent as ad_unit_name and the ad unit as ad_format.
        for (const auto& e : Recorded("firebase-analytics", "logEvent"))
            if (e.arguments["name"] == "ad_impression") logged.push_back(e.arguments["parameters"]);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0]["ad_platform"], "ironSource");
        EXPECT_EQ(logged[0]["ad_source"], "sandbox");
        EXPECT_EQ(logged[0]["ad_format"], "interstitial");
        EXPECT_EQ(logged[0]["ad_unit_name"], "LevelEnd");
        EXPECT_EQ(logged[0]["currency"], "USD");
        EXPECT_DOUBLE_EQ(logged[0]["value"].get<double>(), 0.04);
    }
}

TEST_F(IronSourceProviderTest, InterstitialCallsBeforeInitialisationDoNothing) {
    IronSourceProvider& p = Make();
    Watch(p.GetInterstitialRequestEvent, "request");
    EXPECT_FALSE(p.IsInterstitialReady("Main"));
    // Without initialisation neither the request event nor a network call may follow, and the
    // ignored show must not leave the provider believing an ad is on screen.
    p.StartCachingInterstitial();
    p.ShowAdWithLocation("Main");
    Settle(0.2);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(Calls("loadInterstitial").empty());
    EXPECT_FALSE(p.IsAdShow());

    // Manual caching: nothing loads until asked.
    p.SetConsent(true);
    p.Initialize(false);
    Settle(0.3);
    EXPECT_TRUE(Calls("loadInterstitial").empty());
    p.StartCachingInterstitial();
    p.StartCachingInterstitial();  // pending: not again
    // Two calls, one request: the second finds the first load pending. No settling is needed, as
    // the event is raised inside the call.
    EXPECT_EQ(Take(), std::vector<std::string>{"request"});
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "IronSourceProvider :: LoadInterstitial"));
}

TEST_F(IronSourceProviderTest, CallsWarnWithoutAdvertisingIdentifierConsentButGoOn) {
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "limit ad tracking" : "tracking allowed");
        Restart();
        platform::Sandbox sandbox = D().Settings();
        sandbox.device.limitAdTracking = limited;
        // Make keeps the device part of the settings, so the limit is in force when the provider
        // starts. The missing consent leads to a warning and does not block interstitials or
        // banners.
        D().Configure(sandbox);
        IronSourceProvider& p = Started(Quick(), true);
        Settle(0.3);
        EXPECT_TRUE(p.IsInterstitialReady("Main")) << "the call goes on";
        p.ShowBanner();
        Settle(0.3);
        EXPECT_TRUE(p.IsBannerVisible());
        EXPECT_EQ(LogHas(engine::LogLevel::Warning, "Advertising identifier consent not granted!"),
                  limited);
    }
}

TEST_F(IronSourceProviderTest, RewardedShowRefusedByTheNetworkTakesBackTheCount) {
    IronSourceProvider& p = Started(Quick(), true);
    Settle(0.3);
    std::vector<std::string> failed;
    p.VideoFailEvent.Add([&](const std::string& placement) { failed.push_back(placement); });
    p.ShowAdWithLocation("Main");  // the interstitial on screen makes the network refuse
    Settle(0.1);
    // Availability does not take the interstitial on screen into account, so the refusal comes
    // from the show itself.
    ASSERT_TRUE(p.IsVideoAvailable("Coins"));
    p.ShowVideo("Coins");
    // The show is counted inside the call, before the network has answered; the refusal then
    // brings the counter back to 0.
    EXPECT_EQ(E().Prefs().GetInt(IronSourceProvider::ShowedVideoKey, 0), 1);
    Settle(0.1);
    EXPECT_FALSE(p.IsVideoShowed());
    EXPECT_EQ(failed, std::vector<std::string>{"Coins"});
    EXPECT_EQ(E().Prefs().GetInt(IronSourceProvider::ShowedVideoKey, 0), 0);
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "IronSourceProvider :: VideoFailEvent"));
}

TEST_F(IronSourceProviderTest, PendingLoadsAreAbandonedAfterFiveSeconds) {
    auto settings = Quick();
    // Longer than the whole test of about 10 s, so no load is answered and what is seen comes from
    // the provider's own time limit.
    settings.interstitial.latencySeconds = 30.0;
    settings.banner.latencySeconds = 30.0;
    IronSourceProvider& p = Started(settings);
    Watch(p.GetInterstitialRequestEvent, "request");
    // Asking whether an interstitial is ready starts a load when none is pending, even without
    // automatic caching. This is the one request found below; the calls at 2 s add none.
    EXPECT_FALSE(p.IsInterstitialReady("Main"));
    Settle(2.0);
    EXPECT_FALSE(p.IsInterstitialReady("Main"));
    p.StartCachingInterstitial();
    EXPECT_EQ(Take(), std::vector<std::string>{"request"}) << "pending for less than 5 s";
    // Makes 5.1 s since the first request, past the limit, so the next query gives up the old load
    // and asks again.
    Settle(3.1);
    EXPECT_FALSE(p.IsInterstitialReady("Main"));
    EXPECT_EQ(Take(), std::vector<std::string>{"request"}) << "pending for 5 s: asked again";

    p.ShowBanner();
    Settle(2.0);
    // After 2 s the first banner load is still pending, so this call starts no other; the one at
    // 5.1 s does.
    p.ShowBanner();
    EXPECT_EQ(Calls("loadBanner").size(), 1u);
    Settle(3.1);
    p.ShowBanner();
    EXPECT_EQ(Calls("loadBanner").size(), 2u);
}

}  // namespace
