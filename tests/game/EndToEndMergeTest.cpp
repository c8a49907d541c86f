#include <gtest/gtest.h>

#include "engine/scene/Animator.h"
#include "engine/script/ScriptRunner.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/catalogue/AnimalDatabase.h"
#include "game/catalogue/ZoofoldManager.h"
#include "game/content/GameSetup.h"
#include "game/progress/ProgressManager.h"
#include "game/view/AnimalModelViewer.h"
#include "tests/game/GameFixture.h"

namespace {

// Plays the shipped game through its controls, by name, as a player would.
class EndToEndMergeTest : public game_test::GameFixture {
  protected:
    void Configure(engine::Engine& e) override {
        GameFixture::Configure(e);
        zoofold::RegisterGame(e);
    }
    void Play(const std::string& script) {
        const auto result = engine::ScriptRunner::FromText(script, "play").Run(E());
        ASSERT_EQ(result.status, 0) << result.message;
    }
    static std::string Merge(const std::string& a, const std::string& b) {
        return "tap Animal:" + a + "\nframes 2\ntap PartnerList/Animal:" + b +
               "\nframes 2\ntap MergeButton\nwait 10\ntap ContinueButton\nframes 5\n";
    }
    engine::Button* ButtonNamed(std::string_view name) {
        engine::GameObject* o = E().FindObject(name, true);
        return o ? o->GetComponent<engine::Button>() : nullptr;
    }
};

TEST_F(EndToEndMergeTest, AMergeByTapsIsStoredAndSurvivesARestart) {
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    ASSERT_NE(ButtonNamed("Collection/Animal:Ligle"), nullptr);
    EXPECT_FALSE(ButtonNamed("Collection/Animal:Ligle")->interactable) << "locked before";
    Play(
        "tap Animal:Lion\nframes 2\nexpect-active MergeMenu\n"
        "tap PartnerList/Animal:Eagle\nframes 2\nexpect-text MergeButton Merge\n"
        "tap MergeButton\nframes 2");
    EXPECT_EQ(E().ActiveScreen(), "Merge");
    Play(
        "wait 10\nexpect-text HybridName Ligle\ntap ContinueButton\nframes 5\n"
        "expect-text NextLevelRequirement 2 Merges until Next Level");
    EXPECT_EQ(E().ActiveScreen(), "Main");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.Ligle.Unlocked"), "True");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressPoints"), "1");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.CachedPoint"), "False");

    Restart();
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    EXPECT_TRUE(Find("Ligle")->Unlocked());
    EXPECT_EQ(zoofold::ProgressManager::Points().Value(), 1);
    EXPECT_EQ(zoofold::ProgressManager::Level().Value(), 0);
    EXPECT_TRUE(ButtonNamed("Collection/Animal:Ligle")->interactable) << "unlocked after";
    auto* viewer = E().FindObject("AnimalViewer")->GetComponent<zoofold::AnimalModelViewerBasic>();
    EXPECT_EQ(viewer->currentAnimal, Find("Ligle")) << "the hybrid is shown first";
    Play(
        "expect-text CurrentLevelText 0\nexpect-text NextLevelText 1\n"
        "expect-text NextLevelRequirement 2 Merges until Next Level");
}

// Lion is unlocked by default and never stored: the same record twice is its own recipe, and
// committing it from the merge menu must not count as making something new.
TEST_F(EndToEndMergeTest, MergingAnAnimalUnlockedByDefaultWithItselfGrantsNothing) {
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    ASSERT_TRUE(Find("Lion")->UnlockedByDefault);
    Play(
        "tap Animal:Lion\nframes 2\ntap PartnerList/Animal:Lion\nframes 2\n"
        "expect-text MergeButton Merge Again\ntap MergeButton\nframes 2\n");
    EXPECT_EQ(E().ActiveScreen(), "Merge") << "the sequence still plays";
    Play(
        "wait 10\nexpect-text HybridName Lion\ntap ContinueButton\nframes 5\n"
        "expect-text NextLevelRequirement 3 Merges until Next Level\n");
    for (const auto& sent : SentEvents()) EXPECT_NE(sent.rfind("animal_unlocked", 0), 0u) << sent;
    EXPECT_EQ(Stored("DATABASED_VARIABLE.CachedPoint"), "<absent>");
    EXPECT_EQ(zoofold::ProgressManager::Points().Value(), 0);
}

TEST_F(EndToEndMergeTest, ThreeNewHybridsRaiseTheLevelAndTheRewardSurvivesARestart) {
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    const auto ladder = E().FindObjectOfType<zoofold::ProgressManager>()->levels;
    ASSERT_GE(ladder.size(), 2u);
    ASSERT_EQ(ladder[0].PointsRequired, 3) << "the shipped ladder's first level";
    ASSERT_FALSE(ladder[0].rv);
    const std::string reward = ladder[0].AnimalUnlocked->name;
    const int collectedBefore = zoofold::AnimalDatabase::ProgressAmount();
    Play(Merge("Lion", "Eagle") + Merge("Lion", "Zebra"));
    // Merging a pair whose hybrid is unlocked replays the sequence but grants nothing.
    Play(
        "tap Animal:Eagle\nframes 2\ntap PartnerList/Animal:Lion\nframes 2\n"
        "expect-text MergeButton Merge Again\n");
    Play(
        "tap MergeButton\nwait 10\ntap ContinueButton\nframes 5\n"
        "expect-text NextLevelRequirement 1 Merge until Next Level");
    Play(Merge("Lion", "Frog") + "expect-text CurrentLevelText 1\nwait 1.5\n");
    EXPECT_FALSE(E().FindObject("LevelUpPanel", true)->ActiveSelf()) << "not before 2 seconds";
    Play("wait 0.5\nexpect-active LevelUpPanel\nexpect-text LevelText 1\nexpect-text RewardName " +
         reward +
         "\n"
         "tap LevelUpPanel/LevelUpCard/ContinueButton\nframes 5\n");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressLevel"), "1");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressPoints"), "0");

    Restart();
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    EXPECT_EQ(zoofold::ProgressManager::Level().Value(), 1);
    EXPECT_TRUE(Find(reward)->Unlocked());
    EXPECT_FALSE(Find(reward)->IsLockedRV());
    EXPECT_TRUE(ButtonNamed("Collection/Animal:" + reward)->interactable);
    EXPECT_EQ(zoofold::AnimalDatabase::ProgressAmount(), collectedBefore + 4);
    Play("expect-text NextLevelRequirement " + std::to_string(ladder[1].PointsRequired) +
         " Merges until Next Level\nexpect-text CollectionCount " +
         zoofold::AnimalDatabase::ProgressString() + " collected");
}

TEST_F(EndToEndMergeTest, TheMainScreensOtherControlsAreWired) {
    Find("Ligle")->Unlock();
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    Play(
        "tap Animal:Ligle\nframes 2\nexpect-text AnimalName Ligle\ntap CloseMenuButton\nframes 2\n"
        // The info panel's recipe pictures show the parents.
        "tap RecipeA\nframes 2\nexpect-text AnimalName Lion\n"
        "tap AnimationsTab\nframes 2\nexpect-active AnimationsPanel\nexpect-text RunButton Run\n"
        "tap SpinButton\nframes 2\n");
    EXPECT_FALSE(E().FindObject("CollectionPanel", true)->ActiveSelf());
    auto* viewer = E().FindObject("AnimalViewer")->GetComponent<zoofold::AnimalModelViewerBasic>();
    ASSERT_EQ(viewer->currentAnimal, Find("Lion"));
    auto* animator = viewer->currentAnimalModel->GetComponentInChildren<engine::Animator>();
    EXPECT_EQ(animator->CurrentClip()->name, Find("Lion")->animation.SpinAnimation);

    Play(
        "tap PrivacyButton\nframes 2\nexpect-active PrivacyPanel\ntap PrivacyPolicyButton\n"
        "tap ClosePrivacyButton\nframes 2\ntap InfoToggle\nwait 1\ntap CollectionTab\nframes 2\n"
        "expect-active Collection/Animal:Lion");
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "Was not able to get Privacy Policy URL"));
    EXPECT_FALSE(E().FindObject("PrivacyPanel", true)->ActiveSelf());
    auto* info = E().FindObject("InfoPanel")->GetComponent<engine::RectTransform>();
    EXPECT_EQ(info->anchoredPosition,
              E().FindObject("InfoHidden")->GetComponent<engine::RectTransform>()->anchoredPosition)
        << "the info panel slid out";
}

TEST_F(EndToEndMergeTest, TheRunButtonFollowsTheShownAnimalBeforeItsPanelOpens) {
    ASSERT_TRUE(Find("Eagle")->animation.IsFlyingType);
    ASSERT_FALSE(Find("Lion")->animation.IsFlyingType);
    zoofold::ZoofoldManager::SetInitialAnimal(Find("Eagle"));
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    ASSERT_FALSE(E().FindObject("AnimationsPanel", true)->ActiveSelf());
    auto* runIcon = E().FindObject("RunIcon", true)->GetComponent<engine::Image>();
    auto* flyIcon = E().FindObject("FlyIcon", true)->GetComponent<engine::Image>();
    auto* label = E().FindObject("RunButton/Label", true)->GetComponent<engine::Text>();
    EXPECT_EQ(label->text, "Fly") << "the first animal shown is a flier";
    EXPECT_TRUE(flyIcon->Enabled());
    EXPECT_FALSE(runIcon->Enabled());

    Play("tap Animal:Lion\nframes 2\ntap CloseMenuButton\nframes 2\n");
    EXPECT_EQ(label->text, "Run") << "a change while the panel is closed";
    EXPECT_TRUE(runIcon->Enabled());
    Play(
        "tap Animal:Eagle\nframes 2\ntap CloseMenuButton\nframes 2\ntap AnimationsTab\nframes 2\n"
        "expect-text RunButton Fly\n");
    EXPECT_TRUE(flyIcon->Enabled());
}

}  // namespace
