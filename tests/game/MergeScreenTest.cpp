/*
 * Plays the authored merge screen in stepped game time and checks the run-in, the egg, the reveal,
 * the continue button and the way back to the main screen. Most tests open the screen through the
 * manager, advance frames, then look up objects by name or type, so they depend on the names used
 * in the authored screen. The last test leaves that screen aside and wires clip events to an
 * object by hand.
 */
#include <gtest/gtest.h>

#include "engine/scene/Animator.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Rigidbody.h"
#include "engine/script/ScriptRunner.h"
#include "game/ads/ZoofoldManagerAds.h"
#include "game/catalogue/ZoofoldManager.h"
#include "game/merge/AnimCallbacks.h"
#include "game/merge/ZoofoldScene.h"
#include "game/scheduler/CInvoker.h"
#include "game/ui/AnimalDataViewer.h"
#include "tests/game/MergeFixture.h"

using namespace zoofold;
using engine::GameObject;

namespace {

class MergeScreenTest : public game_test::MergeFixture {
  protected:
    // Opens the authored "Merge" screen for the pair, as the merge menu does.
    void OpenMerge(const char* a, const char* b) {
        ZoofoldManager::LoadMergeScene(Find(a), Find(b),
                                       AnimalDatabase::Merge(Find(a), Find(b), true, true), true);
    }
    // A name that is not found counts as inactive, so a false result does not prove that the
    // object exists.
    bool Active(std::string_view name) {
        GameObject* o = E().FindObject(name, true);
        return o && o->ActiveInHierarchy();
    }
};

TEST_F(MergeScreenTest, StartUpHandsThePairToTheRunInAndTheHybridToTheResult) {
    OpenMerge("Lion", "Eagle");
    EXPECT_EQ(E().ActiveScreen(), "Merge");
    Frames(1);
    auto* scene = E().FindObjectOfType<ZoofoldScene>();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->runningAnim->animal_a, Find("Lion"));
    EXPECT_EQ(scene->runningAnim->Animal_b, Find("Eagle"));
    EXPECT_TRUE(scene->runningAnim->Enabled());
    EXPECT_EQ(scene->mergeAnimation->animalViewer->animal, Find("Ligle"));
    EXPECT_EQ(scene->dataViewer->GetAnimal(), Find("Ligle"));
    EXPECT_EQ(scene->runningAnim->a->currentAnimal, Find("Lion"));
    EXPECT_EQ(scene->runningAnim->b->currentAnimal, Find("Eagle"));
    // Three frames at 60 per second are the 0.05 s named in the message below.
    Frames(3);
    auto* runnerA = scene->runningAnim->a->currentAnimalModel->GetComponent<engine::Animator>();
    EXPECT_EQ(runnerA->CurrentClip()->name, "Run") << "0.05 s in, both runners run";
}

TEST_F(MergeScreenTest, TheAuthoredSequenceRevealsTheHybridAndTheContinueButtonTwoSecondsLater) {
    OpenMerge("Lion", "Eagle");
    // -1 means "not seen yet"; the checks for a negative value in the loop keep the first moment
    // and ignore later frames.
    double canvasAt = -1, continueAt = -1, eggFullAt = -1;
    bool shellFlew = false;
    // Handles rather than raw pointers, because the pieces are destroyed during the test and are
    // still asked about afterwards.
    std::vector<engine::Handle<engine::Rigidbody>> shell;
    Frames(1);
    for (auto* rb : E().FindObjectsOfType<engine::Rigidbody>(true)) shell.emplace_back(rb);
    ASSERT_EQ(shell.size(), 8u);
    // The 12 s limit ends the loop if the button never shows; continueAt then stays at -1 and the
    // check on the gap fails.
    while (Now() < 12 && continueAt < 0) {
        E().StepFrame();
        if (eggFullAt < 0 && E().FindObject("Egg")->GetTransform().localScale.x >= 1.0f)
            eggFullAt = Now();
        for (auto& rb : shell)
            if (rb && glm::length(rb->velocity) > 1) shellFlew = true;
        // Runs before the button check in the same frame, so a button that appeared together with
        // the canvas would be caught here.
        if (canvasAt < 0 && Active("ResultCanvas")) {
            canvasAt = Now();
            EXPECT_FALSE(Active("ContinueButton"));
            EXPECT_EQ(E().FindObjectOfType<AnimalDataViewer>()->AnimalNameText->text, "Ligle");
        }
        if (continueAt < 0 && Active("ContinueButton")) continueAt = Now();
    }
    EXPECT_GT(eggFullAt, 1.8) << "the egg grows after the runners met";
    EXPECT_TRUE(shellFlew);
    ASSERT_GT(canvasAt, 0);
    // The tolerance is two and a half frames, so gaps from about 1.96 s to 2.04 s pass.
    EXPECT_NEAR(continueAt - canvasAt, 2.0, 2.5 / 60);
    Seconds(3.5);
    for (auto& rb : shell) EXPECT_FALSE(rb.Exists()) << "every shell piece is gone";
    auto* hybrid = E().FindObject("HybridViewer")->GetComponent<AnimalModelViewerBasic>();
    EXPECT_EQ(hybrid->currentAnimal, Find("Ligle"));
    auto* wide = E().FindObject("WideCamera", true)->GetComponent<engine::Camera>();
    auto* close = E().FindObject("StageCamera", true)->GetComponent<engine::Camera>();
    EXPECT_FALSE(wide->Enabled());
    EXPECT_TRUE(close->Enabled()) << "the last camera cut holds";
}

TEST_F(MergeScreenTest, LeavingCancelsTheSequenceAndReturnsShowingTheHybrid) {
    OpenMerge("Lion", "Eagle");
    Seconds(2.5);  // the egg is growing
    bool late = false;
    CInvoker::InvokeDelayed([&late] { late = true; }, 1.0);
    // The scheduler must take up the delayed call before the screen is left: a call added in the
    // same frame as a cancel is not cancelled.
    Frames(1);
    auto* scene = E().FindObjectOfType<ZoofoldScene>();
    scene->LoadMainScene(true);
    EXPECT_TRUE(MergeAnimationScript::cancelAnimation());
    EXPECT_EQ(E().ActiveScreen(), "Main");
    EXPECT_EQ(ZoofoldManager::InitialAnimal(), Find("Ligle"));
    EXPECT_TRUE(ZoofoldManager::Ads::Requests().empty()) << "skipad: no interstitial";
    // Longer than the 1 s delay of the call, so it would have run by now had it survived.
    Seconds(2);
    EXPECT_FALSE(late) << "every call the merge screen had scheduled is cancelled";
}

TEST_F(MergeScreenTest, ContinueAfterAMinuteMayAskForTheSceneLoadInterstitial) {
    Seconds(61);
    OpenMerge("Lion", "Eagle");
    const auto result =
        engine::ScriptRunner::FromText("wait 10\ntap ContinueButton\nframes 2", "t").Run(E());
    ASSERT_EQ(result.status, 0) << result.message;
    EXPECT_EQ(E().ActiveScreen(), "Main");
    ASSERT_EQ(ZoofoldManager::Ads::Requests().size(), 1u);
    EXPECT_EQ(ZoofoldManager::Ads::Requests()[0].variant, "scene_load");
}

TEST_F(MergeScreenTest, ClipEventsDisableEnableAndDestroyTheirObject) {
    GameObject& model = E().CreateObject("Shell");
    GameObject& target = E().CreateObject("Target");
    auto& animator = model.AddComponent<engine::Animator>();
    auto& callbacks = model.AddComponent<AnimCallbacks>();
    EXPECT_EQ(callbacks.referenceObject.Get(), &model) << "unset: its own object";
    // A second object takes the events, so disabling or destroying it leaves the animator that
    // plays the clip untouched.
    callbacks.referenceObject = &target;
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->name = "Crumble";
    clip->length = 1;
    clip->events = {
        {0.2f, "DisableObject", ""}, {0.5f, "EnableObject", ""}, {0.8f, "DestroyObject", ""}};
    animator.AddClip(clip);
    animator.Play("Crumble");
    engine::Handle<GameObject> watched(&target);
    // The three waits end near 0.3, 0.6 and 0.9 s, each about 0.1 s after an event and well before
    // the next.
    Seconds(0.3);
    EXPECT_FALSE(target.ActiveSelf());
    Seconds(0.3);
    EXPECT_TRUE(target.ActiveSelf());
    Seconds(0.3);
    EXPECT_FALSE(watched.Exists());
}

}  // namespace
