// Onboarding stages and steps (stored position, resume, never repeating a finished stage, the
// reload trigger) and the merge screen's skip control.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/script/ScriptRunner.h"
#include "engine/ui/Text.h"
#include "game/ads/GameAdsBackend.h"
#include "game/ads/SDKManager.h"
#include "game/ads/ZoofoldManagerAds.h"
#include "game/catalogue/ZoofoldManager.h"
#include "game/onboarding/OnboardingManager.h"
#include "game/onboarding/SkipButton.h"
#include "game/progress/ProgressManager.h"
#include "tests/game/MergeFixture.h"

using namespace zoofold;

namespace {

// A screen "Guide" with an onboarding manager of the given stages (step counts); every step
// start is recorded as "stage:step".
class OnboardingTest : public game_test::GameFixture {
  protected:
    // The defaults let a spec such as {3} stand for three steps that start by themselves with no
    // added delay; delay is in seconds and holds every step of the stage, not just the first.
    struct StageSpec {
        int steps;
        bool autoStart = true;
        float delay = 0;
    };
    void Configure(engine::Engine& e) override {
        GameFixture::Configure(e);
        // The screen is built from specs as they stand at that moment, so a test fills specs
        // before it calls Load().
        e.RegisterScreen("Guide", [this](engine::Engine& engine) {
            auto& manager = engine.CreateObject("Onboarding").AddComponent<OnboardingManager>();
            for (std::size_t s = 0; s < specs.size(); ++s) {
                // This reference is used only until the next emplace_back on manager.stages, which
                // may move the stages already added.
                OnboardingStage& stage = manager.stages.emplace_back();
                stage.AutoStart = specs[s].autoStart;
                stage.StepStartDelay = specs[s].delay;
                // The listeners run long after both loops have ended, so they copy s and i; the
                // only step of a second stage records "1:0".
                for (std::size_t i = 0; i < static_cast<std::size_t>(specs[s].steps); ++i)
                    stage.steps.emplace_back().OnStepStart.Add([this, s, i](IOnboardingStep& step) {
                        started.push_back(std::to_string(s) + ":" + std::to_string(i));
                        // Only the address is kept: the step belongs to the manager of the loaded
                        // screen, so the pointer must not be used after another load.
                        current = &step;
                    });
            }
        });
        e.RegisterScreen("Elsewhere", [](engine::Engine&) {});
    }
    // Forgets the step of the previous screen before loading, so a stale pointer fails the check
    // in CompleteCurrent. The screen gets a new manager with each load, so callers take the
    // returned one afresh.
    OnboardingManager& Load() {
        current = nullptr;
        E().LoadScreen("Guide");
        Frames(1);
        return *E().FindObjectOfType<OnboardingManager>();
    }
    // Completes the step on show and lets the next one start.
    void CompleteCurrent() {
        ASSERT_NE(current, nullptr);
        IOnboardingStep* step = current;
        // Cleared before Complete(), because the next step's listener sets current again; clearing
        // it afterwards could wipe out that new step.
        current = nullptr;
        step->Complete();
        // Enough for a stage without a delay. With a StepStartDelay of 0.5 the next step would
        // still be waiting and current would stay null.
        Seconds(0.1);
    }
    [[nodiscard]] std::vector<std::string> StageEvents() {
        std::vector<std::string> out;
        for (const std::string& e : SentEvents())
            if (e.rfind("onboarding_stage_complete", 0) == 0) out.push_back(e);
        return out;
    }
    // Gives "stage:step" as stored. A key that was never written reads "<absent>", which is how
    // the tests tell an untouched first stage from a stored 0.
    [[nodiscard]] std::string Position() {
        return Stored("DATABASED_VARIABLE.StageIndex") + ":" +
               Stored("DATABASED_VARIABLE.StepIndex");
    }

    std::vector<StageSpec> specs;
    std::vector<std::string> started;
    // Null from a completion until the next step starts, and after the last step of a stage.
    IOnboardingStep* current = nullptr;
};

// Follows both keys through two stages of three and one steps: the step key moves with each
// completion, the stage key only when a stage ends.
TEST_F(OnboardingTest, FinishingAStageStoresTheNextAndItStartsOnlyAtTheNextLoad) {
    specs = {{3}, {1}};
    Load();
    EXPECT_TRUE(started.empty()) << "the first step waits a second";
    Seconds(1.05);
    ASSERT_EQ(started, std::vector<std::string>{"0:0"});
    CompleteCurrent();
    CompleteCurrent();
    // Two of three steps are done, so the step key holds 2, while the stage key has not been
    // written yet.
    EXPECT_EQ(Position(), "<absent>:2");
    CompleteCurrent();
    EXPECT_EQ(started, (std::vector<std::string>{"0:0", "0:1", "0:2"}));
    ASSERT_EQ(StageEvents().size(), 1U);
    EXPECT_NE(StageEvents()[0].find("0"), std::string::npos);
    // The third completion moves the stage from 0 to 1 and puts the step back to 0, ready for the
    // next load.
    EXPECT_EQ(Position(), "1:0");
    Seconds(3);
    EXPECT_EQ(started.size(), 3U) << "stage 1 does not start in the same screen";
    EXPECT_TRUE(logJournal.end() !=
                std::find(logJournal.begin(), logJournal.end(), "Starting Onboarding (0:2)"));
    EXPECT_EQ(std::count(logJournal.begin(), logJournal.end(), "Step Complete!"), 3);

    Load();
    Seconds(1.05);
    EXPECT_EQ(started.back(), "1:0");
    CompleteCurrent();
    // Stage 2 is one past the last of the two stages, so later loads find nothing to start and
    // started stays at 3 + 1 = 4 entries.
    EXPECT_EQ(Position(), "2:0");
    // Finished: nothing starts again, not even after a restart.
    Restart();
    Load();
    Seconds(2);
    EXPECT_EQ(started.size(), 4U);
}

// The step key falls back from 2 to 0 when the screen is left, while the stage is not counted as
// finished, so no completion event goes out.
TEST_F(OnboardingTest, LeavingMidStageRestartsItFromTheFirstStep) {
    specs = {{3}};
    Load();
    Seconds(1.05);
    CompleteCurrent();
    CompleteCurrent();
    EXPECT_EQ(Position(), "<absent>:2");
    E().LoadScreen("Elsewhere");
    Frames(2);
    EXPECT_EQ(Stored("DATABASED_VARIABLE.StepIndex"), "0");
    // Emptied so that the check below sees only what the second load starts.
    started.clear();
    Load();
    Seconds(1.05);
    EXPECT_EQ(started, std::vector<std::string>{"0:0"});
    EXPECT_TRUE(StageEvents().empty());
}

TEST_F(OnboardingTest, AStageThatDoesNotAutoStartNeedsTheReloadTriggerOrStartStage) {
    specs = {{1, false}};
    OnboardingManager* manager = &Load();
    Seconds(2);
    EXPECT_TRUE(started.empty());

    // The request is stored rather than kept in the manager, since the manager that has to act on
    // it is the one built by the next load.
    manager->TriggerNextStepOnReload();
    EXPECT_EQ(Stored("DATABASED_VARIABLE.TriggerOnNext"), "True");
    Load();
    Seconds(1.05);
    EXPECT_EQ(started, std::vector<std::string>{"0:0"});
    EXPECT_EQ(Stored("DATABASED_VARIABLE.TriggerOnNext"), "False") << "the trigger is used up";

    started.clear();
    // The step started above was never completed, so stage 0 is still the stored one; with the
    // trigger used up, the load alone starts nothing.
    manager = &Load();
    Seconds(2);
    EXPECT_TRUE(started.empty());
    manager->StartStage(1);  // not the stored stage
    Seconds(2);
    EXPECT_TRUE(started.empty());
    manager->StartStage(0);
    Seconds(1.05);
    EXPECT_EQ(started, std::vector<std::string>{"0:0"});
}

TEST_F(OnboardingTest, StepStartDelayHoldsEachStep) {
    specs = {{2, true, 0.5f}};
    Load();
    Seconds(1.05);
    EXPECT_TRUE(started.empty());
    Seconds(0.5);
    ASSERT_EQ(started.size(), 1U);
    // Completed directly, without the extra 0.1 s of CompleteCurrent, so the next delay counts
    // from here: 0.3 s is short of 0.5 s, 0.6 s is past it.
    current->Complete();
    current = nullptr;
    Seconds(0.3);
    EXPECT_EQ(started.size(), 1U);
    Seconds(0.3);
    EXPECT_EQ(started.size(), 2U);
}

// A step works without a manager or an engine. Repeated calls to Start or Complete are ignored, so
// listeners hear each event once.
TEST(OnboardingStepTest, StartAndCompleteRaiseOnce) {
    OnboardingStep step("Lion");
    int starts = 0, ends = 0;
    step.OnStepStart.Add([&](IOnboardingStep&) { ++starts; });
    step.OnStepEnd.Add([&](IOnboardingStep&) { ++ends; });
    step.Start();
    step.Start();
    step.Complete();
    step.Complete();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(step.StepData(), "Lion");
}

// Rewarded videos answered as the test says; every variant asked for is recorded.
class ScriptedRewards : public IGameAdsBackend {
  public:
    explicit ScriptedRewards(bool watch) : watch_(watch) {}
    void ShowInterstitial(const std::string& variant, std::function<void()> done) override {
        interstitials.push_back(variant);
        if (done) done();
    }
    // Answers before it returns, so a test sees the outcome right after the tap, with no video
    // time to wait for.
    void ShowRewarded(const std::string& variant, std::function<void(bool)> outcome) override {
        rewarded.push_back(variant);
        if (outcome) outcome(watch_);
    }
    std::vector<std::string> rewarded, interstitials;

  private:
    bool watch_;
};

class SkipButtonTest : public game_test::MergeFixture {
  protected:
    // Each call performs the merge and loads the screen anew, so level, review mode and stored
    // points have to be set before it.
    void OpenMerge() {
        ZoofoldManager::LoadMergeScene(
            Find("Lion"), Find("Eagle"),
            AnimalDatabase::Merge(Find("Lion"), Find("Eagle"), true, true), true);
        Frames(2);
    }
    bool Active(std::string_view name) {
        engine::GameObject* o = E().FindObject(name, true);
        return o && o->ActiveInHierarchy();
    }
    std::string SkipText() {
        return E().FindObject("SkipText", true)->GetComponent<engine::Text>()->text;
    }
    // Taps through the script runner rather than calling the button's handler; the two frames let
    // a screen change caused by the tap take effect.
    void TapSkip() {
        const auto result = engine::ScriptRunner::FromText("tap SkipButton", "tap").Run(E());
        ASSERT_EQ(result.status, 0) << result.message;
        Frames(2);
    }
};

// Each condition is changed alone and the screen reopened: level 1 hides the button, level 2 with
// review mode still hides it, and level 2 without review mode shows it.
TEST_F(SkipButtonTest, HiddenBelowLevelTwoAndInReviewMode) {
    OpenMerge();
    EXPECT_FALSE(Active("SkipButton")) << "stored level 1";
    ProgressManager::Level() = 2;
    SDKManager::reviewMode() = true;
    OpenMerge();
    EXPECT_FALSE(Active("SkipButton"));
    SDKManager::reviewMode() = false;
    OpenMerge();
    EXPECT_TRUE(Active("SkipButton"));
    EXPECT_TRUE(Active("SkipFinger")) << "never used yet";
    EXPECT_EQ(SkipText(), "(3)");
    EXPECT_FALSE(Active("AddSkips"));
}

TEST_F(SkipButtonTest, SpendingTheLastPointLeavesAtOnceAndShowsTheEarnBadgeNextTime) {
    auto ads = std::make_shared<ScriptedRewards>(true);
    ZoofoldManager::Ads::SetBackend(ads);
    ProgressManager::Level() = 2;
    // One point is the edge case: the tap can still pay for itself and leaves 0, so no video is
    // asked for.
    E().Prefs().SetString("DATABASED_VARIABLE.Skips", "1");
    OpenMerge();
    TapSkip();
    EXPECT_EQ(E().ActiveScreen(), "Main");
    EXPECT_TRUE(ads->interstitials.empty()) << "a skip shows no interstitial";
    EXPECT_EQ(Stored("DATABASED_VARIABLE.Skips"), "0");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.FirstSkipUsed"), "True");
    const auto events = SentEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "use_skip_point total_remaining=0"),
              events.end())
        << ::testing::PrintToString(events);

    // With 0 points the button stays but offers to earn more; the finger is gone because the first
    // skip is now on record.
    OpenMerge();
    EXPECT_EQ(SkipText(), "(0)");
    EXPECT_TRUE(Active("AddSkips"));
    EXPECT_FALSE(Active("SkipFinger"));
}

// Both taps happen on the same merge screen. The closed video leaves screen and balance untouched,
// so the second tap starts from the same state with another backend.
TEST_F(SkipButtonTest, WithNoPointsAWatchedVideoSetsFiveAndSkipsAClosedOneDoesNothing) {
    ProgressManager::Level() = 2;
    E().Prefs().SetString("DATABASED_VARIABLE.Skips", "0");
    auto closed = std::make_shared<ScriptedRewards>(false);
    ZoofoldManager::Ads::SetBackend(closed);
    OpenMerge();
    TapSkip();
    EXPECT_EQ(closed->rewarded, std::vector<std::string>{"earn_skips"});
    EXPECT_EQ(E().ActiveScreen(), "Merge");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.Skips"), "0");

    auto watched = std::make_shared<ScriptedRewards>(true);
    ZoofoldManager::Ads::SetBackend(watched);
    TapSkip();
    EXPECT_EQ(E().ActiveScreen(), "Main");
    // The skip that follows the video is free; had it been charged, the balance would read 4.
    EXPECT_EQ(Stored("DATABASED_VARIABLE.Skips"), "5") << "set to 5, no point spent";
    const auto events = SentEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "earn_skip_points total_remaining=5"),
              events.end())
        << ::testing::PrintToString(events);
}

}  // namespace
