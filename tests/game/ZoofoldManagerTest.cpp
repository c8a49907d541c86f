#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/ads/ZoofoldManagerAds.h"
#include "game/ads/ZoofoldManagerAnalytics.h"
#include "game/catalogue/ZoofoldManager.h"
#include "tests/game/FakeAdsSdk.h"
#include "tests/game/GameFixture.h"

using game_test::Base;
using game_test::GameFixture;
using game_test::Hybrid;
using zoofold::AdKind;
using zoofold::Animal;
using zoofold::ZoofoldManager;

namespace {

// Runs a closure from inside a frame's update, which lets a test call the manager mid-frame
// instead of between frames.
class Driver : public engine::Component {
  public:
    std::function<void()> once;

  protected:
    void OnUpdate() override {
        // The member is emptied before the closure runs, so the closure runs for one update only,
        // and one that assigned `once` again would be kept for the next update.
        if (auto f = std::exchange(once, nullptr)) f();
    }
};

class ZoofoldManagerTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        UseCatalogue(game_test::CatalogueJson(
            {Base("Lion"), Base("Eagle"), Hybrid("Ligle", "Lion", "Eagle")}));
        RegisterStandInScreens(E());
    }
    void Configure(engine::Engine& e) override {
        GameFixture::Configure(e);
        RegisterStandInScreens(e);
    }
    static void RegisterStandInScreens(engine::Engine& e) {
        e.RegisterScreen("Main", [](engine::Engine& en) { en.CreateObject("MainScreen"); });
        e.RegisterScreen("Merge", [](engine::Engine& en) { en.CreateObject("MergeScreen"); });
    }
    // One frame that moves the game clock to exactly `seconds`.
    void GameTimeTo(double seconds) {
        // The cap on a frame's time step is raised first, as a jump of 60 seconds in one frame
        // could otherwise be cut short.
        E().GetTime().SetMaximumDeltaTime(1e6);
        // The clock takes a step, not a target, so the time already played is subtracted. The
        // target must therefore not lie before the current game time.
        E().GetVirtualClock()->Advance(seconds - E().GetTime().GameTime());
        E().RunFrame();
    }
    // Counts requests, not ads shown, and skips other kinds and variants. The count is cumulative,
    // so a test that loads two scenes sees 1 and then 2.
    static std::size_t Interstitials() {
        std::size_t n = 0;
        for (const auto& r : ZoofoldManager::Ads::Requests())
            if (r.kind == AdKind::Interstitial && r.variant == "scene_load") ++n;
        return n;
    }
};

TEST_F(ZoofoldManagerTest, SceneLoadInterstitialOnlyAfterSixtySecondsOfGameTime) {
    struct Case {
        double gameTime;
        bool skipAd;
        bool requested;
    };
    // The limit is exclusive: at exactly 60.0 nothing is requested, at 60.01 it is. The last row
    // is past the limit, but skipAd suppresses the request.
    const std::vector<Case> cases = {
        {30.0, false, false}, {60.0, false, false}, {60.01, false, true}, {61.0, true, false}};
    for (const auto& c : cases) {
        // The restart brings game time back below the next target and empties the request list:
        // the last case expects 0 although the one before it made two requests.
        Restart();
        GameTimeTo(c.gameTime);
        // Compared exactly, because a rounding error at 60.0 would put the case on the other side
        // of the limit.
        ASSERT_EQ(E().GetTime().GameTime(), c.gameTime);
        ZoofoldManager::LoadMainScene(nullptr, c.skipAd);
        EXPECT_EQ(Interstitials(), c.requested ? 1u : 0u) << "main at " << c.gameTime;
        // The same limit applies to the merge scene, and the request just made for the main scene
        // does not hold this one back, hence 2.
        ZoofoldManager::LoadMergeScene(Find("Lion"), Find("Eagle"), Find("Ligle"), c.skipAd);
        EXPECT_EQ(Interstitials(), c.requested ? 2u : 0u) << "merge at " << c.gameTime;
    }
}

TEST_F(ZoofoldManagerTest, LoadMergeSceneKeepsThePairAndSwitchesAtTheEndOfTheFrame) {
    E().LoadScreen("Main");
    auto& driver = E().CreateObject("Driver").AddComponent<Driver>();
    Frames(1);
    std::string screenAfterCall;
    driver.once = [&] {
        ZoofoldManager::LoadMergeScene(Find("Lion"), Find("Eagle"), Find("Ligle"), false);
        // Read inside the same update, straight after the call, to catch the screen before the
        // frame ends.
        screenAfterCall = E().ActiveScreen();
    };
    Frames(1);
    EXPECT_EQ(screenAfterCall, "Main") << "the switch waits for the end of the frame";
    EXPECT_EQ(E().ActiveScreen(), "Merge");
    EXPECT_EQ(ZoofoldManager::mergeScene_a(), Find("Lion"));
    EXPECT_EQ(ZoofoldManager::mergeScene_b(), Find("Eagle"));
    EXPECT_EQ(ZoofoldManager::mergeScene_merged(), Find("Ligle"));
    // The hybrid was still locked: switching unlocks it and stores the pending point.
    EXPECT_EQ(Stored("DATABASED_VARIABLE.Ligle.Unlocked"), "True");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.CachedPoint"), "True");

    // Resets the flag the first merge set. A second merge that still took the hybrid for locked
    // would turn it back to True.
    ZoofoldManager::ShouldAddPoint().SetValue(false);
    ZoofoldManager::LoadMergeScene(Find("Lion"), Find("Eagle"), Find("Ligle"), false);
    EXPECT_EQ(Stored("DATABASED_VARIABLE.CachedPoint"), "False") << "already unlocked: no point";
}

TEST_F(ZoofoldManagerTest, InitialAnimalIsRememberedByNameAndKeptWithoutADefault) {
    EXPECT_EQ(ZoofoldManager::InitialAnimal(), nullptr);
    ZoofoldManager::LoadMainScene(Find("Ligle"), true);
    EXPECT_EQ(Stored("DATABASED_VARIABLE.DefaultAnimal"), "Ligle");
    // Called between frames, the switch is already done when the call returns; no frame has to run
    // first.
    EXPECT_EQ(E().ActiveScreen(), "Main");
    ZoofoldManager::LoadMainScene(nullptr, true);
    EXPECT_EQ(ZoofoldManager::InitialAnimal(), Find("Ligle")) << "none keeps the stored animal";
    Restart();
    EXPECT_EQ(ZoofoldManager::InitialAnimal(), Find("Ligle"));
    // Written straight to the preferences, bypassing the manager, to leave a name that the
    // catalogue does not hold. Such a name reads as no animal.
    E().Prefs().SetString("DATABASED_VARIABLE.DefaultAnimal", "Unicorn");
    EXPECT_EQ(ZoofoldManager::InitialAnimal(), nullptr) << "an animal that left the catalogue";
}

TEST_F(ZoofoldManagerTest, AnalyticsTextsAreNormalisedAfterTheyAreLogged) {
    ZoofoldManager::Analytics::TrackEvent("Animal Merged", "Animal Name", "Red Panda");
    ASSERT_EQ(zoofold::AnalyticsManager::SentEvents().size(), 1u);
    const auto& sent = zoofold::AnalyticsManager::SentEvents().front();
    EXPECT_EQ(sent.name, "animal_merged");
    EXPECT_EQ(sent.data, (zoofold::EventParameters{{"animal_name", "red_panda"}}));
    // The journal shows the order: the first line has the texts as passed in, the second the
    // lower-case, underscored form that is sent.
    EXPECT_EQ(logJournal, (std::vector<std::string>{
                              "Tracking Event 'Animal Merged' data (Animal Name:Red Panda).",
                              "analytics: animal_merged {animal_name: red_panda}"}));

    ZoofoldManager::Analytics::TrackLevelUp(3);
    // Goes to AnalyticsManager directly, past the manager's normalising, so the capitals of
    // First_Load survive. Without parameters the event is just its name.
    zoofold::AnalyticsManager::TrackEvent("First_Load", std::nullopt);
    EXPECT_EQ(SentEvents(), (std::vector<std::string>{"animal_merged animal_name=red_panda",
                                                      "level_up level=3", "First_Load"}));
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "analytics: First_Load"));
}

TEST_F(ZoofoldManagerTest, AdsAnswerAtOnceWhenNoneIsShownAndOtherwiseWhenTheSdkSaysSo) {
    // Nothing ready: both kinds answer at once, a rewarded video as not watched.
    std::vector<std::string> calls;
    ZoofoldManager::Ads::ShowLevelUpRV([&] { calls.push_back("watched"); },
                                       [&] { calls.push_back("cancelled"); });
    ZoofoldManager::Ads::ShowInterstitial("scene_load",
                                          [&] { calls.push_back("interstitial done"); });
    ZoofoldManager::Ads::ShowMenuUnlockRV(nullptr, nullptr);  // no callbacks: nothing to call
    // No frame runs between the calls and this check, so the callbacks must have run inside the
    // calls, in call order.
    EXPECT_EQ(calls, (std::vector<std::string>{"cancelled", "interstitial done"}));
    EXPECT_TRUE(
        LogHas(engine::LogLevel::Info, "ads: no rewarded video ready for \"level_up_unlock\""));

    // Ready, and a minute of play since the last interstitial: both are shown and answer when
    // the SDK reports their end.
    auto sdk = game_test::FakeAdsSdk::Install();
    sdk->rewardedReady = true;
    sdk->interstitialReady = true;
    sdk->answer = game_test::FakeAdsSdk::Answer::Watched;
    // The interstitial also depends on this stored count of seconds, so having one ready in the
    // SDK is not enough.
    E().Prefs().SetInt("ads.timeSinceLastInterstitial", 60);
    calls.clear();
    ZoofoldManager::Ads::EarnSkipPointsRV([&] { calls.push_back("watched"); },
                                          [&] { calls.push_back("cancelled"); });
    ZoofoldManager::Ads::ShowInterstitial("scene_load",
                                          [&] { calls.push_back("interstitial done"); });
    // The fake answers the rewarded video at once as watched, while the interstitial's callback
    // waits for the close event raised below.
    EXPECT_EQ(calls, (std::vector<std::string>{"watched"})) << "the interstitial is still showing";
    ravelin::Ravelin::InterstitialCloseEvent().Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"watched", "interstitial done"}));
    EXPECT_EQ(sdk->Calls(""),
              (std::vector<std::string>{"rewarded:earn_skips", "interstitial:scene_load"}));

    std::vector<std::string> variants;
    for (const auto& r : ZoofoldManager::Ads::Requests()) variants.push_back(r.variant);
    // Requests are listed whether or not an ad was shown: the first three date from before the SDK
    // was installed, and scene_load appears twice. The SDK itself saw only the last two.
    EXPECT_EQ(variants, (std::vector<std::string>{"level_up_unlock", "scene_load", "menu_unlock",
                                                  "earn_skips", "scene_load"}));
}

}  // namespace
