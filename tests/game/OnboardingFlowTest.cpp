// The shipped onboarding played through the real screens by taps: a fresh store is guided through
// the first merge and the animations tab, the stored stage and step follow, an interrupted stage
// restarts at its first step, a finished one never comes back, and a player who merged before the
// guide existed is not guided.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/script/ScriptRunner.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "game/content/GameSetup.h"
#include "tests/game/GameFixture.h"

namespace {

class OnboardingFlowTest : public game_test::GameFixture {
  protected:
    void Configure(engine::Engine& e) override {
        GameFixture::Configure(e);
        zoofold::RegisterGame(e);
    }
    // Runs `script` and returns the runner's status and message.
    engine::ScriptResult Run(const std::string& script) {
        return engine::ScriptRunner::FromText(script, "onboarding").Run(E());
    }
    void Play(const std::string& script) {
        const auto result = Run(script);
        ASSERT_EQ(result.status, 0) << result.message;
    }
    bool Shows(std::string_view path) {
        engine::GameObject* o = E().FindObject(path, true);
        EXPECT_NE(o, nullptr) << "no object " << path;
        return o && o->ActiveInHierarchy();
    }
    bool Interactable(std::string_view path) {
        engine::GameObject* o = E().FindObject(path, true);
        auto* button = o ? o->GetComponent<engine::Button>() : nullptr;
        EXPECT_NE(button, nullptr) << "no button " << path;
        return button && button->interactable;
    }
    // Whether a guided control shows its highlight: the outline and the finger pointer.
    bool Guided(const std::string& control) {
        const bool outline = Shows(control + "/Outline");
        EXPECT_EQ(outline, Shows(control + "/FingerPointer")) << control;
        return outline;
    }
    static long Count(const std::vector<std::string>& events, const std::string& line) {
        return std::count(events.begin(), events.end(), line);
    }
    void OpenMain() {
        ASSERT_TRUE(E().LoadScreen("Main"));
        Seconds(1.5);  // the stored stage starts a second after "Main" starts
    }
};

TEST_F(OnboardingFlowTest, AFreshStoreIsGuidedThroughTheFirstMergeAndTheAnimationsTab) {
    OpenMain();
    EXPECT_TRUE(Guided("Collection/Animal:Lion"));
    EXPECT_FALSE(Interactable("Collection/Animal:Eagle")) << "the other animals wait";
    EXPECT_FALSE(Guided("MergeButton"));

    Play("tap Animal:Lion\nwait 0.2");
    EXPECT_FALSE(Guided("Collection/Animal:Lion")) << "a finished step takes its highlight off";
    EXPECT_TRUE(Interactable("Collection/Animal:Eagle"));
    EXPECT_TRUE(Guided("PartnerList/Animal:Eagle"));
    EXPECT_EQ(Stored("DATABASED_VARIABLE.StepIndex"), "1");

    Play("tap PartnerList/Animal:Eagle\nwait 0.2");
    EXPECT_TRUE(Guided("MergeButton"));
    EXPECT_EQ(Stored("DATABASED_VARIABLE.StepIndex"), "2");
    EXPECT_EQ(Count(SentEvents(), "onboarding_stage_complete stage=0"), 0);

    // The merge ends the first stage before "Main" is left for "Merge".
    Play("tap MergeButton\nframes 2");
    EXPECT_EQ(E().ActiveScreen(), "Merge");
    EXPECT_EQ(Count(SentEvents(), "onboarding_stage_complete stage=0"), 1);
    EXPECT_EQ(Stored("DATABASED_VARIABLE.StageIndex"), "1");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.StepIndex"), "0");

    Play("wait 10\nexpect-text HybridName Ligle");
    EXPECT_TRUE(Guided("ContinueButton"));
    Play("tap ContinueButton\nframes 2");
    EXPECT_EQ(E().ActiveScreen(), "Main");
    Seconds(1.5);
    EXPECT_TRUE(Guided("AnimationsTab"));
    EXPECT_FALSE(Guided("CollectionTab"));
    EXPECT_FALSE(Guided("Collection/Animal:Lion")) << "the first stage is over";

    Play("tap AnimationsTab\nwait 0.2\nexpect-active AnimationsPanel");
    EXPECT_FALSE(Guided("AnimationsTab"));
    EXPECT_EQ(Count(SentEvents(), "onboarding_stage_complete stage=1"), 1);
    EXPECT_EQ(Stored("DATABASED_VARIABLE.StageIndex"), "2");

    // Over for good: nothing is guided on later loads, the merge screen included.
    Restart();
    OpenMain();
    for (const char* control : {"Collection/Animal:Lion", "AnimationsTab", "MergeButton"})
        EXPECT_FALSE(Guided(control)) << control;
    EXPECT_TRUE(Interactable("Collection/Animal:Eagle"));
    Play(
        "tap Animal:Lion\nframes 2\ntap PartnerList/Animal:Eagle\nframes 2\ntap MergeButton\n"
        "wait 10");
    EXPECT_FALSE(Guided("ContinueButton"));
    EXPECT_EQ(Count(SentEvents(), "onboarding_stage_complete stage=0"), 0) << "a new engine";
    EXPECT_EQ(Stored("DATABASED_VARIABLE.StageIndex"), "2");
}

TEST_F(OnboardingFlowTest, AStageInterruptedHalfWayRestartsAtItsFirstStep) {
    OpenMain();
    Play("tap Animal:Lion\nwait 0.2\ntap PartnerList/Animal:Eagle\nwait 0.2");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.StepIndex"), "2");

    // Leaving the screen (here: the run ending) without merging.
    Restart();
    OpenMain();
    EXPECT_EQ(Stored("DATABASED_VARIABLE.StepIndex"), "0");
    EXPECT_TRUE(Guided("Collection/Animal:Lion")) << "still the first stage, from its start";
    EXPECT_FALSE(Shows("MergeMenu"));
    Play("tap Animal:Lion\nwait 0.2");
    EXPECT_TRUE(Guided("PartnerList/Animal:Eagle"));
}

TEST_F(OnboardingFlowTest, AStepStoredByARunThatDiedIsNotResumedHalfWay) {
    // A run that ended without leaving "Main" keeps the step it reached; the partner step would
    // wait behind the closed merge menu for ever.
    E().Prefs().SetString("DATABASED_VARIABLE.StepIndex", "1");
    OpenMain();
    EXPECT_TRUE(Guided("Collection/Animal:Lion"));
    EXPECT_EQ(Stored("DATABASED_VARIABLE.StepIndex"), "0");
}

TEST_F(OnboardingFlowTest, APlayerWhoMergedBeforeTheGuideIsNotGuided) {
    Find("Ligle")->Unlock();
    OpenMain();
    EXPECT_FALSE(Guided("Collection/Animal:Lion"));
    EXPECT_TRUE(Interactable("Collection/Animal:Eagle"));
    EXPECT_EQ(Stored("DATABASED_VARIABLE.StageIndex"), "2");
    for (const std::string& e : SentEvents())
        EXPECT_EQ(e.rfind("onboarding_stage_complete", 0), std::string::npos) << e;
}

TEST_F(OnboardingFlowTest, TheHighlightPulsesAndBobsWhileItShowsAndRestsWhenHidden) {
    OpenMain();
    engine::GameObject* finger = E().FindObject("Collection/Animal:Lion/FingerPointer", true);
    engine::GameObject* outline = E().FindObject("Collection/Animal:Lion/Outline", true);
    ASSERT_TRUE(finger && outline);
    auto* rect = finger->GetComponent<engine::RectTransform>();
    float lowest = rect->anchoredPosition().y, highest = lowest;
    float smallest = outline->GetTransform().localScale.x, largest = smallest;
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        lowest = std::min(lowest, rect->anchoredPosition().y);
        highest = std::max(highest, rect->anchoredPosition().y);
        smallest = std::min(smallest, outline->GetTransform().localScale.x);
        largest = std::max(largest, outline->GetTransform().localScale.x);
    }
    EXPECT_GT(highest - lowest, 10.0f) << "the finger bobs";
    EXPECT_GT(largest / smallest, 1.05f) << "the frame pulses";

    Play("tap Animal:Lion\nframes 2");
    EXPECT_FALSE(finger->ActiveInHierarchy());
    EXPECT_FLOAT_EQ(rect->anchoredPosition().y, lowest) << "back at rest";
    EXPECT_FLOAT_EQ(outline->GetTransform().localScale.x, smallest);
}

}  // namespace
