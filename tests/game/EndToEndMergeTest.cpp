/*
 * Plays the shipped game from taps and keys through to the stored progress. Play hands a small
 * script to ScriptRunner, which taps controls by name, steps frames or time and checks what is
 * shown; the tests then look at the store, the catalogue, the viewers and the UI objects directly.
 * The tests load "Main" and run some frames before they touch its controls. Restart begins the
 * game again with what was stored, so objects have to be looked up anew after it.
 */
#include <gtest/gtest.h>

#include "engine/render/RenderHost.h"
#include "engine/scene/Animator.h"
#include "engine/script/ScriptRunner.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTraversal.h"
#include "game/catalogue/AnimalDatabase.h"
#include "game/catalogue/ZoofoldManager.h"
#include "game/content/AnimalIcons.h"
#include "game/content/GameSetup.h"
#include "game/progress/ProgressManager.h"
#include "game/view/AnimalModelFactory.h"
#include "game/view/AnimalModelViewer.h"
#include "tests/game/GameFixture.h"

namespace {

// Draws nothing; its frames still walk the UI and show pictures.
struct NoPicture : engine::IRenderer {
    void Render(const engine::DrawList&) override {}
    bool Screenshot(const std::filesystem::path&) override { return false; }
};

// Plays the shipped game through its controls, by name, as a player would.
class EndToEndMergeTest : public game_test::GameFixture {
  protected:
    // The base fixture's configuration comes first and the game is registered on top of it, so
    // these tests can load the game's own screens.
    void Configure(engine::Engine& e) override {
        GameFixture::Configure(e);
        zoofold::RegisterGame(e);
    }
    // Runs a script and fails the test with the runner's message on a non-zero status. ASSERT
    // returns from Play alone, so the calling test goes on and its lines after a failed script
    // still run.
    void Play(const std::string& script) {
        const auto result = engine::ScriptRunner::FromText(script, "play").Run(E());
        ASSERT_EQ(result.status, 0) << result.message;
    }
    // Script for one complete merge from "Main" back to "Main": a goes into slot A, b is picked in
    // the partner list, and the 10 seconds let the sequence reach its ContinueButton. It ends with
    // a newline, so scripts can be joined with +.
    static std::string Merge(const std::string& a, const std::string& b) {
        return "tap Animal:" + a + "\nframes 2\ntap PartnerList/Animal:" + b +
               "\nframes 2\ntap MergeButton\nwait 10\ntap ContinueButton\nframes 5\n";
    }
    // Finds inactive objects too. Gives null both when no object has the name and when the object
    // has no Button.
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
    // The first level asks for 3 points; this merge gives 1, so 2 remain.
    Play(
        "wait 10\nexpect-text HybridName Ligle\ntap ContinueButton\nframes 5\n"
        "expect-text NextLevelRequirement 2 Merges until Next Level");
    EXPECT_EQ(E().ActiveScreen(), "Main");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.Ligle.Unlocked"), "True");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressPoints"), "1");
    // CachedPoint stands at False once the point is in ProgressPoints. In the test that merges an
    // animal with itself, this key must not be written at all.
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
// committing it from the merge menu must not count as making something new. It is no hybrid
// made before, so the button does not offer it "Again".
TEST_F(EndToEndMergeTest, MergingAnAnimalUnlockedByDefaultWithItselfGrantsNothing) {
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    ASSERT_TRUE(Find("Lion")->UnlockedByDefault);
    Play(
        "tap Animal:Lion\nframes 2\ntap PartnerList/Animal:Lion\nframes 2\n"
        "expect-text MergeButton Merge\ntap MergeButton\nframes 2\n");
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
    // Copied, because the ladder is still read after the restart, when the manager it came from is
    // gone. For the same reason the reward is kept as a name and not as a pointer.
    const auto ladder = E().FindObjectOfType<zoofold::ProgressManager>()->levels;
    ASSERT_GE(ladder.size(), 2u);
    ASSERT_EQ(ladder[0].PointsRequired, 3) << "the shipped ladder's first level";
    ASSERT_FALSE(ladder[0].rv);
    const std::string reward = ladder[0].AnimalUnlocked->name;
    const int collectedBefore = zoofold::AnimalDatabase::ProgressAmount();
    // Two new hybrids make 2 of the 3 points. The repeat that follows adds none, so 1 merge must
    // still be missing after it.
    Play(Merge("Lion", "Eagle") + Merge("Lion", "Zebra"));
    // Merging a pair whose hybrid is unlocked replays the sequence but grants nothing.
    Play(
        "tap Animal:Eagle\nframes 2\ntap PartnerList/Animal:Lion\nframes 2\n"
        "expect-text MergeButton Merge Again\n");
    Play(
        "tap MergeButton\nwait 10\ntap ContinueButton\nframes 5\n"
        "expect-text NextLevelRequirement 1 Merge until Next Level");
    // The third point raises the level. The panel must wait 2 seconds: it is checked after 1.5 and
    // again after another 0.5.
    Play(Merge("Lion", "Frog") + "expect-text CurrentLevelText 1\nwait 1.5\n");
    EXPECT_FALSE(E().FindObject("LevelUpPanel", true)->ActiveSelf()) << "not before 2 seconds";
    Play("wait 0.5\nexpect-active LevelUpPanel\nexpect-text LevelText 1\nexpect-text RewardName " +
         reward +
         "\n"
         "tap LevelUpPanel/LevelUpCard/ContinueButton\nframes 5\n");
    // Points start again at 0 on the new level, so after the restart the whole requirement of
    // ladder[1] is shown.
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressLevel"), "1");
    EXPECT_EQ(Stored("DATABASED_VARIABLE.ProgressPoints"), "0");

    Restart();
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    EXPECT_EQ(zoofold::ProgressManager::Level().Value(), 1);
    EXPECT_TRUE(Find(reward)->Unlocked());
    EXPECT_FALSE(Find(reward)->IsLockedRV());
    EXPECT_TRUE(ButtonNamed("Collection/Animal:" + reward)->interactable);
    // Three hybrids and the level's reward make 4.
    EXPECT_EQ(zoofold::AnimalDatabase::ProgressAmount(), collectedBefore + 4);
    Play("expect-text NextLevelRequirement " + std::to_string(ladder[1].PointsRequired) +
         " Merges until Next Level\nexpect-text CollectionCount " +
         zoofold::AnimalDatabase::ProgressString() + " collected");
}

TEST_F(EndToEndMergeTest, TheMainScreensOtherControlsAreWired) {
    // Unlocked ahead of the load, so its collection button takes taps and the info panel has a
    // recipe to show.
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
    // The policy button is expected to log an error here, and the panel must still close after it.
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "Was not able to get Privacy Policy URL"));
    EXPECT_FALSE(E().FindObject("PrivacyPanel", true)->ActiveSelf());
    // InfoHidden marks the place where the panel rests when hidden. The comparison is exact, so
    // the slide has to end on that position and not just near it.
    auto* info = E().FindObject("InfoPanel")->GetComponent<engine::RectTransform>();
    EXPECT_EQ(
        info->anchoredPosition(),
        E().FindObject("InfoHidden")->GetComponent<engine::RectTransform>()->anchoredPosition())
        << "the info panel slid out";
}

TEST_F(EndToEndMergeTest, TheRunButtonFollowsTheShownAnimalBeforeItsPanelOpens) {
    ASSERT_TRUE(Find("Eagle")->animation.IsFlyingType);
    ASSERT_FALSE(Find("Lion")->animation.IsFlyingType);
    // Chosen before the load, so the first animal on the stage is a flier and the label must
    // already differ from Run.
    zoofold::ZoofoldManager::SetInitialAnimal(Find("Eagle"));
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    // The test means something only while the panel is closed: label and icons must change with
    // the shown animal, not when the panel is opened. FindObject with true reaches them although
    // they are inactive.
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

TEST_F(EndToEndMergeTest, TheStageAndTheInfoCardAlwaysShowAnAnimal) {
    // A fresh store remembers nothing: the first unlocked animal.
    const std::string first = zoofold::AnimalDatabase::UnlockedAnimals().front()->name;
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    // Looks the viewer up on each call, since a pointer taken before the merge screen or the
    // restart would belong to an earlier load of "Main".
    auto viewer = [this] {
        return E().FindObject("AnimalViewer")->GetComponent<zoofold::AnimalModelViewerBasic>();
    };
    EXPECT_EQ(viewer()->currentAnimal, Find(first));
    EXPECT_NE(viewer()->currentAnimalModel.Get(), nullptr);
    Play("expect-text AnimalName " + first + "\n");

    // After a merge the hybrid is on the stage and on the card.
    Play(Merge("Lion", "Eagle") + "expect-text AnimalName Ligle\n");
    EXPECT_EQ(viewer()->currentAnimal, Find("Ligle"));

    // No animal is chosen after the restart, so the name must come from what was stored before it.
    Restart();
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    Play("expect-text AnimalName Ligle\n");
}

// Each clip keys only its own parts; what the next clip leaves alone must be back at rest.
TEST_F(EndToEndMergeTest, AnimationButtonsStartEachClipFromTheRestPose) {
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    Play("tap Animal:Lion\nframes 2\ntap CloseMenuButton\nframes 2\ntap AnimationsTab\nframes 2\n");
    auto* viewer = E().FindObject("AnimalViewer")->GetComponent<zoofold::AnimalModelViewerBasic>();
    engine::GameObject* model = viewer->currentAnimalModel.Get();
    ASSERT_NE(model, nullptr);
    // A second Lion that is given no clip to play here and so shows the rest pose to compare with.
    engine::GameObject* rest = zoofold::AnimalModelFactory::InstantiateModel(E(), *Find("Lion"));
    ASSERT_NE(rest, nullptr);
    auto* animator = model->GetComponentInChildren<engine::Animator>();
    const zoofold::AnimalAnimations& clips = Find("Lion")->animation;
    const engine::AnimationClip* idle = animator->FindClip(clips.IdleAnimation);
    ASSERT_NE(idle, nullptr);
    const std::pair<const char*, std::string> interrupted[] = {
        {"SitButton", clips.SitAnimation},
        {"RollButton", clips.RollAnimation},
        {"SpinButton", clips.SpinAnimation},
        {"RunButton", clips.RunorFlyAnimation},
        {"BounceButton", clips.BounceAnimation}};
    for (const auto& [button, clipName] : interrupted) {
        SCOPED_TRACE(button);
        // The 0.7 seconds give the clip time to move its parts. One frame after the tap on Idle
        // they must be back, so a slow return would fail.
        Play(std::string("tap ") + button + "\nwait 0.7\ntap IdleButton\nframes 1\n");
        const engine::AnimationClip* clip = animator->FindClip(clipName);
        ASSERT_NE(clip, nullptr);
        for (const engine::TransformTrack& track : clip->tracks) {
            // What the idle clip keys itself may differ from the rest pose, so such tracks are
            // skipped. The match needs both path and property: if idle moves a part that the other
            // clip turns, the rotation must still be back at rest.
            bool idleKeysIt = false;
            for (const auto& t : idle->tracks)
                idleKeysIt |= t.path == track.path && t.property == track.property;
            if (idleKeysIt) continue;
            const engine::Transform& shown = model->Find(track.path)->GetTransform();
            const engine::Transform& still = rest->Find(track.path)->GetTransform();
            float off = 0;
            switch (track.property) {
                case engine::TransformProperty::LocalPosition:
                    off = glm::length(shown.localPosition - still.localPosition);
                    break;
                case engine::TransformProperty::LocalScale:
                    off = glm::length(shown.localScale - still.localScale);
                    break;
                case engine::TransformProperty::LocalEulerAngles:
                    // q and -q are the same rotation, hence the absolute value. Equal rotations
                    // give 1 - 1 = 0; a quarter turn apart gives 1 - cos(45 degrees), about 0.29.
                    off = 1 - std::abs(glm::dot(shown.localRotation, still.localRotation));
                    break;
            }
            EXPECT_NEAR(off, 0, 1e-4f) << track.path;
        }
    }
}

TEST_F(EndToEndMergeTest, AHybridInSlotAOffersNoMergeButton) {
    Find("Ligle")->Unlock();
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    Play("tap Animal:Ligle\nframes 2\nexpect-active NoMerge\n");
    EXPECT_FALSE(E().FindObject("NoBSelected", true)->ActiveInHierarchy())
        << "no partner is asked for";
    // The partner list takes no tap while the hybrid is in slot A.
    const auto tap =
        engine::ScriptRunner::FromText("tap PartnerList/Animal:Lion\n", "play").Run(E());
    // Run without Play, since this script is meant to fail; its message tells a refused tap from a
    // control that was not found.
    EXPECT_NE(tap.status, 0);
    EXPECT_NE(tap.message.find("not interactable"), std::string::npos) << tap.message;
    EXPECT_FALSE(E().FindObject("MergeButton", true)->ActiveInHierarchy());
    auto* label = E().FindObject("NoMerge", true)->GetComponent<engine::Text>();
    const glm::vec2 size = label->Owner().GetComponent<engine::RectTransform>()->LocalSize();
    EXPECT_LE(label->PreferredHeight(size.x), size.y) << "the whole label fits its box";
    // A hybrid already made is previewed; a new one is kept for its reveal.
    auto* preview =
        E().FindObject("MergePreviewViewer")->GetComponent<zoofold::ZoofoldModelViewer>();
    Play(
        "tap CloseMenuButton\nframes 2\ntap Animal:Lion\nframes 2\n"
        "tap PartnerList/Animal:Eagle\nframes 2\n");
    EXPECT_EQ(preview->currentAnimal, Find("Ligle"));
    Play("tap PartnerList/Animal:Frog\nframes 2\n");
    // Shows that Lion and Frog do have a hybrid, so the empty preview below means a hybrid not yet
    // made, not a pair without a result.
    ASSERT_NE(zoofold::AnimalDatabase::Merge(Find("Lion"), Find("Frog"), false, false), nullptr);
    EXPECT_EQ(preview->currentAnimal, nullptr);
}

TEST_F(EndToEndMergeTest, CollectionIconsAreDrawnOnlyOnceScrolledTo) {
    // Pictures are first shown by a drawn frame.
    NoPicture renderer;
    engine::RenderHost::Of(E()).SetRenderer(&renderer);
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(5);
    auto asked = [this] {
        // Adds up icons drawn, taken from the cache and still waiting, so the number does not
        // depend on how fast they are drawn or on what the cache already held.
        const zoofold::content::IconWork work = zoofold::content::AnimalIconWork(E());
        return work.drawn + work.fromCache + zoofold::content::PendingAnimalIcons(E());
    };
    const int total = static_cast<int>(zoofold::AnimalDatabase::AllAnimals().size());
    const int first = asked();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, total / 2) << "the rows below the fold wait";
    // The last button's picture is still a placeholder; scrolled to, it is drawn.
    auto* last = E().FindObject("Collection", true)->Children().back();
    auto* picture = last->GetComponentInChildren<engine::RawImage>();
    ASSERT_NE(picture, nullptr);
    // Keeps hold of the texture itself: the same object must be filled in later, its version going
    // up from 0.
    const auto icon = picture->texture;
    EXPECT_EQ(icon->version, 0u);
    E().FindObject("CollectionScroll", true)
        ->GetComponent<engine::ScrollRect>()
        ->SetNormalizedPosition({0, 0});
    Frames(4);
    EXPECT_GT(asked(), first);
    EXPECT_GT(icon->version, 0u) << "filled in";
    // The renderer is a local of this test and the host was given its address, so it is taken out
    // before the test returns.
    engine::RenderHost::Of(E()).SetRenderer(nullptr);
}

TEST_F(EndToEndMergeTest, MainAtRestLaysOutNothingAndWalksTheUiOncePerFrame) {
    NoPicture renderer;
    engine::RenderHost::Of(E()).SetRenderer(&renderer);
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(60);  // panels in place, the first icons drawn
    // The counters run on from earlier work, so differences are compared: 10 frames at rest must
    // add 10 walks and no object laid out.
    const engine::LayoutStats before = engine::LayoutRebuilder::Stats(E());
    const std::int64_t walks = engine::UiWalks(E());
    Frames(10);
    EXPECT_EQ(engine::LayoutRebuilder::Stats(E()).objectsLaidOut, before.objectsLaidOut);
    EXPECT_EQ(engine::UiWalks(E()) - walks, 10);
    // Opening the merge menu lays out what it shows, then rests again.
    Play("tap Animal:Lion\nframes 30\n");
    // By now the menu has had 30 frames to settle; a further 10 must leave the count unchanged.
    const engine::LayoutStats opened = engine::LayoutRebuilder::Stats(E());
    EXPECT_GT(opened.objectsLaidOut, before.objectsLaidOut);
    Frames(10);
    EXPECT_EQ(engine::LayoutRebuilder::Stats(E()).objectsLaidOut, opened.objectsLaidOut);
    engine::RenderHost::Of(E()).SetRenderer(nullptr);
}

TEST_F(EndToEndMergeTest, TheBackKeyLeavesTheMergeScreenAsContinueDoes) {
    // Mid-sequence and at the reveal: back on "Main", the hybrid shown, the merge kept.
    for (const char* when : {"frames 30\n", "wait 10\nexpect-active ContinueButton\n"}) {
        SCOPED_TRACE(when);
        // The second round has no restart before it, so Ligle is already unlocked and the pair is
        // merged again; the back key must lead to the same result in both rounds.
        ASSERT_TRUE(E().LoadScreen("Main"));
        Frames(3);
        Play(
            "tap Animal:Lion\nframes 2\ntap PartnerList/Animal:Eagle\nframes 2\n"
            "tap MergeButton\nframes 2\n" +
            std::string(when) + "key Escape\nframes 3\n");
        EXPECT_EQ(E().ActiveScreen(), "Main");
        EXPECT_TRUE(Find("Ligle")->Unlocked());
        Play("expect-text AnimalName Ligle\n");
    }
}

TEST_F(EndToEndMergeTest, TheBackKeyClosesTheTopmostPanelOrMenu) {
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(3);
    auto open = [this](const char* name) {
        return E().FindObject(name, true)->ActiveInHierarchy();
    };
    Play("key Escape\nframes 2\n");  // nothing open: nothing happens
    EXPECT_EQ(E().ActiveScreen(), "Main");
    EXPECT_FALSE(open("MergeMenu"));

    // Leaves two layers open, the privacy panel above the merge menu, so the order of closing can
    // be seen.
    Play("tap Animal:Lion\nframes 2\ntap PrivacyButton\nframes 2\n");
    ASSERT_TRUE(open("MergeMenu"));
    ASSERT_TRUE(open("PrivacyPanel"));
    Play("key Escape\nframes 2\n");
    EXPECT_FALSE(open("PrivacyPanel"));
    EXPECT_TRUE(open("MergeMenu")) << "one layer per press";
    E().GetInput().InjectKeyDown("AC Back");  // the Android back button
    Frames(1);
    E().GetInput().InjectKeyUp("AC Back");
    Frames(1);
    EXPECT_FALSE(open("MergeMenu"));
    // The panels that belong to the main screen itself are not closed by the key.
    EXPECT_TRUE(open("InfoPanel"));
    EXPECT_TRUE(open("CollectionPanel"));
}

}  // namespace
