/*
 * Checks how merges turn into points, points into levels and levels into animal rewards, on a
 * small "Main" screen built for the purpose. A stored pending point is granted when "Main" starts;
 * enough points raise the level, the panel presents the reward, and the player's answer gives it
 * and reloads "Main". Points, level and unlocks are stored and outlive both screen loads and
 * Restart(), while the manager and panel are built anew each time. Tests therefore set stored
 * values before StartMain() and look the objects up again after each load.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/ads/SDKManager.h"
#include "game/ads/ZoofoldManagerAds.h"
#include "game/catalogue/ZoofoldManager.h"
#include "game/progress/AnimalProgression.h"
#include "game/progress/LevelUpCanvas.h"
#include "game/progress/ProgressManager.h"
#include "tests/game/FakeAdsSdk.h"
#include "tests/game/GameFixture.h"

using game_test::Base;
using game_test::GameFixture;
using game_test::Hybrid;
using zoofold::Animal;
using zoofold::AnimalDatabase;
using zoofold::LevelUpCanvas;
using zoofold::ProgressLevel;
using zoofold::ProgressManager;
using zoofold::ZoofoldManager;

namespace {

// The reward is kept by name and looked up when the screen is built, so the ladder can be written
// down before the catalogue is in place.
struct LevelSpec {
    int points;
    const char* reward;
    bool rv;
};

engine::Text& AddText(engine::Engine& e, const char* name, engine::GameObject& parent) {
    return e.CreateObject(name, &parent).AddComponent<engine::Text>();
}

// A stand-in "Main": the progress manager with its labels and slider, and the level-up panel.
// The ladder is 3, 5 and 8 points with the rewards Tiger, Owl (behind a video) and Panda.
class ProgressManagerTest : public GameFixture {
  protected:
    std::vector<LevelSpec> ladder = {{3, "Tiger", false}, {5, "Owl", true}, {8, "Panda", false}};
    std::vector<std::pair<Animal*, int>> displayed;  // what the panel's reward picture was given
    // When false, the panel object still exists but the manager is not given it, which makes the
    // manager hand out rewards by itself.
    bool withPanel = true;

    // Ten animals, of which Lion, Eagle and Zebra start unlocked. Their three pairs each have a
    // hybrid, which is just enough different merges for the three points of the first level.
    void SetUp() override {
        GameFixture::SetUp();
        UseCatalogue(game_test::CatalogueJson(
            {Base("Lion"), Base("Eagle"), Base("Zebra"), Base("Tiger", false), Base("Owl", false),
             Base("Panda", false), Hybrid("Ligle", "Lion", "Eagle"),
             Hybrid("Lebra", "Lion", "Zebra"), Hybrid("Zeagle", "Eagle", "Zebra"),
             Hybrid("Tigle", "Tiger", "Eagle")}));
    }

    // "Merge" needs only to exist here, as a place to go when "Main" is left.
    void Configure(engine::Engine& e) override {
        GameFixture::Configure(e);
        e.RegisterScreen("Merge", [](engine::Engine& en) { en.CreateObject("MergeScreen"); });
        e.RegisterScreen("Main", [this](engine::Engine& en) { BuildMain(en); });
    }

    void BuildMain(engine::Engine& e) {
        auto& panelObject = e.CreateObject("LevelUpPanel");
        auto& panel = panelObject.AddComponent<LevelUpCanvas>();
        panel.levelText = &AddText(e, "LevelText", panelObject);
        panel.animalNameText = &AddText(e, "AnimalName", panelObject);
        panel.claimButton = &e.CreateObject("ClaimButton", &panelObject);
        panel.continueButton = &e.CreateObject("ContinueButton", &panelObject);
        // Records the call instead of drawing a picture, so tests can check which animal and index
        // the panel passed on.
        panel.animalDisplay = [this](Animal* a, int index) { displayed.emplace_back(a, index); };
        // Hidden from the start, so a visible panel in a test means that something showed it.
        panelObject.SetActive(false);

        auto& progress = e.CreateObject("Progress");
        auto& manager = progress.AddComponent<ProgressManager>();
        for (const auto& level : ladder)
            manager.levels.push_back(
                ProgressLevel{0, level.points, AnimalDatabase::Find(level.reward), level.rv});
        // The pointer stays null without a panel; everything else on the screen is the same in
        // both setups.
        if (withPanel) manager.canvas = &panel;
        manager.currentLevelText = &AddText(e, "CurrentLevel", progress);
        manager.nextLevelText = &AddText(e, "NextLevel", progress);
        manager.nextLevelRequirementDescription = &AddText(e, "Requirement", progress);
        manager.slider = &e.CreateObject("Slider", &progress).AddComponent<engine::Slider>();
    }

    // The frame after the load lets the manager do its start work: grant a pending point, fill the
    // labels and present an unanswered reward.
    void StartMain() {
        E().LoadScreen("Main");
        Frames(1);
    }
    ProgressManager& Manager() { return *E().FindObjectOfType<ProgressManager>(true); }
    // The panel is inactive until a level-up shows it, so the search has to include inactive
    // objects; the same goes for the buttons and texts inside it.
    LevelUpCanvas& Panel() { return *E().FindObjectOfType<LevelUpCanvas>(true); }
    std::string TextOf(const char* name) {
        return E().FindObject(name, true)->GetComponent<engine::Text>()->text;
    }
    float SliderValue() { return E().FindObjectOfType<engine::Slider>(true)->Value(); }
    bool Active(const char* name) { return E().FindObject(name, true)->ActiveInHierarchy(); }
    // Labels as "current|next|slider|requirement".
    std::string Labels() {
        // Three decimals turn the fraction into stable text, so one third compares as "0.333";
        // values from 0 to 1 fit the buffer easily.
        char slider[16];
        std::snprintf(slider, sizeof slider, "%.3f", SliderValue());
        return TextOf("CurrentLevel") + "|" + TextOf("NextLevel") + "|" + slider + "|" +
               TextOf("Requirement");
    }
};

TEST_F(ProgressManagerTest, LadderTextsFollowThePoints) {
    StartMain();
    EXPECT_EQ(Labels(), "0|1|0.000|3 Merges until Next Level");
    Manager().AddProgressPoint();
    EXPECT_EQ(Labels(), "0|1|0.333|2 Merges until Next Level");
    Manager().AddProgressPoint();
    EXPECT_EQ(Labels(), "0|1|0.667|1 Merge until Next Level");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressPoints"), "2");
}

TEST_F(ProgressManagerTest, ThresholdRaisesTheLevelAndShowsThePanelTwoSecondsLater) {
    StartMain();
    // The third point meets the threshold of 3: the level goes up, the points start again at 0 and
    // the labels move on to the 5 of the next level at once, ahead of the panel.
    for (int i = 0; i < 3; ++i) Manager().AddProgressPoint();
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressLevel"), "1");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressPoints"), "0");
    EXPECT_EQ(SentEvents(), (std::vector<std::string>{"level_up level=1"}));
    EXPECT_EQ(Labels(), "1|2|0.000|5 Merges until Next Level");

    // Together the two waits bracket the delay: 1.95 s is just short of it and 2.05 s just past
    // it.
    Seconds(1.95);
    EXPECT_FALSE(Active("LevelUpPanel"));
    Seconds(0.1);
    ASSERT_TRUE(Active("LevelUpPanel"));
    EXPECT_EQ(TextOf("LevelText"), "1");
    EXPECT_EQ(TextOf("AnimalName"), "Tiger");
    EXPECT_TRUE(Active("ContinueButton"));
    EXPECT_FALSE(Active("ClaimButton"));
    EXPECT_EQ(displayed, (std::vector<std::pair<Animal*, int>>{{Find("Tiger"), -1}}));
    EXPECT_FALSE(Find("Tiger")->Unlocked()) << "the reward waits for the player's answer";
}

TEST_F(ProgressManagerTest, PendingMergePointIsGrantedOnceWhenMainStarts) {
    // Sets the pending flag directly, as if a merge had just been made.
    ZoofoldManager::ShouldAddPoint().SetValue(true);
    StartMain();
    EXPECT_EQ(Stored("DATABASED_VARIABLE.CachedPoint"), "False");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressPoints"), "1");
    EXPECT_EQ(Labels(), "0|1|0.333|2 Merges until Next Level");
    // A second start finds the flag already cleared, so the point count stays at 1.
    StartMain();
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressPoints"), "1");
}

// A process that ends while the point is being granted must not grant it again next time.
TEST_F(ProgressManagerTest, PendingMergePointIsClearedBeforeThePointIsAdded) {
    ZoofoldManager::ShouldAddPoint().SetValue(true);
    std::vector<std::string> cachedWhenPointWritten;
    // The listener runs at the moment the points change, so it catches the order of the two
    // writes; with the flag cleared last it would note "True".
    ProgressManager::Points().OnChanged.Add([&](const int&) {
        cachedWhenPointWritten.push_back(Stored("DATABASED_VARIABLE.CachedPoint"));
    });
    StartMain();
    EXPECT_EQ(cachedWhenPointWritten, (std::vector<std::string>{"False"}));
}

TEST_F(ProgressManagerTest, AQuickPlayerStillSeesTheLevelUpWhenMainIsShownAgain) {
    StartMain();
    for (int i = 0; i < 3; ++i) Manager().AddProgressPoint();
    Seconds(1.0);
    E().LoadScreen("Merge");  // the next merge, before the panel's 2 seconds
    // Four seconds have now passed since the level-up, well beyond the panel's delay, yet leaving
    // "Main" must not make the reward arrive by itself.
    Seconds(3.0);
    EXPECT_FALSE(Find("Tiger")->Unlocked()) << "not given behind the player's back";
    // The level is stored as reached while Tiger is still locked, which is enough for the start to
    // present the panel again, this time without the two seconds.
    StartMain();
    ASSERT_TRUE(Active("LevelUpPanel"));
    EXPECT_EQ(TextOf("LevelText"), "1");
    EXPECT_EQ(TextOf("AnimalName"), "Tiger");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressLevel"), "1")
        << "the stored keys stay as they are";
    // The unlock happens within the call; the reload of "Main" shows only after the next frame.
    Panel().Continue();
    EXPECT_TRUE(Find("Tiger")->Unlocked());
    Frames(1);
    EXPECT_FALSE(Active("LevelUpPanel")) << "answered: Main reloaded without it";
}

TEST_F(ProgressManagerTest, ReachedLevelsPresentTheirRewardsOneAfterTheOtherAtStart) {
    // Level 2 with no reward given yet: the first two entries of the ladder, Tiger and Owl, are
    // both owed.
    E().Prefs().SetString("DATABASED_VARIABLE.ProgressLevel", "2");
    StartMain();
    const int loadsBefore = E().ScreensLoaded();
    ASSERT_TRUE(Active("LevelUpPanel"));
    EXPECT_EQ(TextOf("AnimalName"), "Tiger");
    EXPECT_FALSE(Find("Tiger")->Unlocked()) << "given by the answer";
    EXPECT_EQ(Labels(), "2|3|0.000|8 Merges until Next Level");
    // Each answer settles one reward and reloads "Main", whose start then presents the next one
    // that is owed.
    Panel().Continue();
    Frames(1);
    EXPECT_EQ(E().ScreensLoaded(), loadsBefore + 1);
    ASSERT_TRUE(Active("LevelUpPanel"));
    EXPECT_EQ(TextOf("LevelText"), "2");
    EXPECT_EQ(TextOf("AnimalName"), "Owl");
    EXPECT_TRUE(Active("ClaimButton"));
    // Declining the video still counts as an answer: Owl becomes available behind a video, and
    // that is enough for the next start not to present it again.
    Panel().Continue();
    Frames(1);
    EXPECT_FALSE(Active("LevelUpPanel")) << "nothing left to present";
    EXPECT_TRUE(Find("Tiger")->Unlocked());
    EXPECT_FALSE(Find("Tiger")->IsLockedRV());
    EXPECT_TRUE(Find("Owl")->IsLockedRV()) << "continued: the second reward is behind a video";
    EXPECT_FALSE(Find("Panda")->Unlocked());
    EXPECT_EQ(SentEvents(), (std::vector<std::string>{"animal_unlocked animal=tiger",
                                                      "animal_unlocked animal=owl"}))
        << "each reward is reported once, as an unlock";
}

TEST_F(ProgressManagerTest, WithoutAPanelReachedLevelsGiveTheirRewardsAtStartAndReloadMain) {
    withPanel = false;
    E().Prefs().SetString("DATABASED_VARIABLE.ProgressLevel", "2");
    E().LoadScreen("Main");
    // Read before the first frame, because the rewards are given and the reload is asked for
    // during that frame.
    const int loadsBefore = E().ScreensLoaded();
    Frames(1);
    EXPECT_TRUE(Find("Tiger")->Unlocked());
    EXPECT_FALSE(Find("Tiger")->IsLockedRV());
    EXPECT_TRUE(Find("Owl")->IsLockedRV());
    EXPECT_FALSE(Find("Panda")->Unlocked());
    EXPECT_EQ(E().ScreensLoaded(), loadsBefore + 1) << "Main reloaded at the end of the frame";
    // A second frame shows that the reload does not repeat itself: with both rewards given, the
    // new start has no reason to load "Main" again.
    Frames(1);
    EXPECT_EQ(E().ScreensLoaded(), loadsBefore + 1) << "nothing left to repair";
}

TEST_F(ProgressManagerTest, AtTheMaximumLevelPointsCountWithoutEffect) {
    // Three is the length of the ladder, so there is no next level: both level labels are empty
    // and the slider stands full.
    E().Prefs().SetString("DATABASED_VARIABLE.ProgressLevel", "3");
    StartMain();
    EXPECT_EQ(Labels(), "||1.000|Max Level. Updates Coming Soon!");
    // The number of events is compared before and after, so that only what AddProgressPoint sends
    // can fail the test.
    const auto eventsBefore = zoofold::AnalyticsManager::SentEvents().size();
    Manager().AddProgressPoint();
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressPoints"), "1");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressLevel"), "3");
    EXPECT_EQ(zoofold::AnalyticsManager::SentEvents().size(), eventsBefore);
}

// Claim appears only when the reward is a video reward and review mode is off; Continue is its
// exact opposite, so the player has one button in each case.
TEST_F(ProgressManagerTest, ClaimButtonShowsOnlyForVideoRewardsOutsideReviewMode) {
    struct Case {
        bool rv;
        bool review;
        bool claim;
    };
    StartMain();
    for (const Case c : {Case{false, false, false}, Case{true, false, true},
                         Case{true, true, false}, Case{false, true, false}}) {
        zoofold::SDKManager::reviewMode() = c.review;
        // Show is called directly on the same panel, without earning any points, so each case must
        // also undo the button state of the one before.
        Panel().Show(ProgressLevel{2, 5, Find("Owl"), c.rv});
        EXPECT_EQ(Active("ClaimButton"), c.claim) << c.rv << c.review;
        EXPECT_EQ(Active("ContinueButton"), !c.claim) << c.rv << c.review;
    }
}

TEST_F(ProgressManagerTest, RewardPathsOfThePanel) {
    // A listener that notes whether the reward was still locked when it was told.
    struct Outcome {
        bool unlocked;
        bool videoLocked;
        std::string initialAnimal;
        std::vector<std::string> told;
    };
    // The claim and watches flags choose the player's path; rv says whether the ladder puts the
    // reward behind a video.
    struct Case {
        const char* what;
        bool rv;
        bool claim;    // tap claim instead of continue
        bool watches;  // the backend answers the video as watched
        Outcome expected;
    };
    // The four paths have two results. A plain reward or a watched video unlocks Owl fully and
    // stores it as DefaultAnimal; otherwise Owl is left behind a video and the key stays absent.
    // Listeners are told once in each case, while Owl still counts as locked.
    const std::vector<Case> cases = {
        {"continue, plain reward", false, false, false, {true, false, "Owl", {"Owl locked"}}},
        {"continue, video reward", true, false, false, {true, true, "<absent>", {"Owl locked"}}},
        {"claim, no video ready", true, true, false, {true, true, "<absent>", {"Owl locked"}}},
        {"claim, video watched", true, true, true, {true, false, "Owl", {"Owl locked"}}},
    };
    for (const auto& c : cases) {
        Restart();
        E().Prefs().DeleteAll();  // the data directory outlives restarts; each case starts afresh
        // Only the watched case installs an SDK with a video ready; without it a claim ends like a
        // declined video. It is installed after Restart() and before the screen starts.
        if (c.watches) {
            auto sdk = game_test::FakeAdsSdk::Install();
            sdk->rewardedReady = true;
            sdk->answer = game_test::FakeAdsSdk::Answer::Watched;
        }
        StartMain();
        // Declared inside the loop, so each case collects only its own notifications.
        std::vector<std::string> told;
        AnimalDatabase::OnAnimalUnlocked().Add([&](Animal* a) {
            told.push_back(a->name + (a->Unlocked() ? " unlocked" : " locked"));
        });
        Panel().Show(ProgressLevel{2, 5, Find("Owl"), c.rv});
        if (c.claim)
            Panel().Claim();
        else
            Panel().Continue();
        Frames(1);
        Animal* owl = Find("Owl");
        EXPECT_EQ(owl->Unlocked(), c.expected.unlocked) << c.what;
        EXPECT_EQ(owl->IsLockedRV(), c.expected.videoLocked) << c.what;
        EXPECT_EQ(Stored("DATABASED_VARIABLE.DefaultAnimal"), c.expected.initialAnimal) << c.what;
        EXPECT_EQ(told, c.expected.told) << c.what;
        EXPECT_EQ(E().ActiveScreen(), "Main") << c.what;
        EXPECT_FALSE(Active("LevelUpPanel")) << c.what << ": the reloaded screen starts without it";
        // The request is recorded even when no video was ready, so both claim cases can check the
        // variant.
        if (c.claim) {
            ASSERT_FALSE(ZoofoldManager::Ads::Requests().empty());
            EXPECT_EQ(ZoofoldManager::Ads::Requests().back().variant, "level_up_unlock");
        }
    }
}

// Each start grants the point left by the round before, so the stored count runs one merge behind.
TEST_F(ProgressManagerTest, ProgressSurvivesRestartsAcrossMerges) {
    // Each round: merge on "Main", switch to "Merge", and the process ends there. The pending
    // point is stored, and granted when "Main" next starts.
    const std::vector<std::pair<const char*, const char*>> pairs = {
        {"Lion", "Eagle"}, {"Lion", "Zebra"}, {"Eagle", "Zebra"}};
    for (const auto& [first, second] : pairs) {
        StartMain();
        Animal* a = Find(first);
        Animal* b = Find(second);
        Animal* hybrid = AnimalDatabase::Merge(a, b, true, true);
        ASSERT_NE(hybrid, nullptr);
        // Leaves the new hybrid's point pending; the restart below comes before any "Main" could
        // grant it.
        ZoofoldManager::LoadMergeScene(a, b, hybrid, false);
        Frames(1);
        ASSERT_EQ(E().ActiveScreen(), "Merge");
        Restart();
    }
    // Three merges were made, but only the starts of the second and third rounds granted a point,
    // which gives 2 stored and 1 still pending.
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressPoints"), "2");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.CachedPoint"), "True");
    for (const char* hybrid : {"Ligle", "Lebra", "Zeagle"})
        EXPECT_TRUE(Find(hybrid)->Unlocked()) << hybrid;

    StartMain();  // the third point completes the first level
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressLevel"), "1");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressPoints"), "0");
    // Just past the two-second delay, which applies here because the level was reached while this
    // "Main" was running.
    Seconds(2.1);
    ASSERT_TRUE(Active("LevelUpPanel"));
    EXPECT_EQ(TextOf("AnimalName"), "Tiger");

    // Nothing about the open panel itself is stored. The next start works it out from the reached
    // level and the still locked Tiger, and so shows it at once.
    Restart();  // before the player answers the panel
    StartMain();
    ASSERT_TRUE(Active("LevelUpPanel")) << "the unanswered level-up is presented again";
    EXPECT_EQ(TextOf("AnimalName"), "Tiger");
    EXPECT_EQ(Labels(), "1|2|0.000|5 Merges until Next Level");
    Panel().Continue();
    EXPECT_TRUE(Find("Tiger")->Unlocked());
}

// The counter needs neither "Main" nor a progress manager. Its label and slider are only placed as
// children and never assigned to it.
TEST_F(ProgressManagerTest, CollectionCounterShowsTheCatalogueProgress) {
    auto& counter = E().CreateObject("Counter");
    auto& progression = counter.AddComponent<zoofold::AnimalProgression>();
    progression.Prefix = "Collected ";
    progression.Suffix = "!";
    auto& label = AddText(E(), "CounterText", counter);
    auto& bar = E().CreateObject("CounterSlider", &counter).AddComponent<engine::Slider>();
    // Three of the ten animals start unlocked, hence 3/10 and a slider at 0.3.
    Frames(1);
    EXPECT_EQ(label.text, "Collected 3/10!");
    EXPECT_FLOAT_EQ(bar.Value(), 0.3f);
    // The unlock alone refreshes the text by the next frame, with no screen load in between, and a
    // hybrid counts like a base animal.
    Find("Ligle")->Unlock();
    Frames(1);
    EXPECT_EQ(label.text, "Collected 4/10!");
}

}  // namespace
