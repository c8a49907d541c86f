/*
 * Runs the view components inside a live engine and checks what they do to the scene as frames
 * pass. The pointer tests inject input and step frames, and the swipe callbacks collect their
 * values in a vector on the fixture. The velocity tests skip frames and call the tracker with
 * chosen time steps. The last group builds small scenes, sets the component fields before the
 * first frame or activation, then changes the scene and checks the result. Objects are made in the
 * fixture's engine, so anything left alive in a loop would act in the next round too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include "engine/scene/Animator.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Collider.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiFactory.h"
#include "game/view/ActivateRandomItem.h"
#include "game/view/Billboard.h"
#include "game/view/CreativeSceneManager.h"
#include "game/view/HoverAbove.h"
#include "game/view/IKHands.h"
#include "game/view/SimpleRaycastDragger.h"
#include "game/view/AnimalTextureRenderer.h"
#include "game/view/SwipeManagers.h"
#include "game/view/VelocityTracker.h"
#include "tests/game/MergeFixture.h"

using namespace zoofold;
using engine::GameObject;

namespace {

// Input reaches the components only when a frame runs, so the helpers step one after each injected
// change. Two changes without a frame between them would be seen as one state.
class PointerTest : public game_test::GameFixture {
  protected:
    // The move gets its own frame before the button goes down, so the pointer already rests at the
    // given point when the press is seen and the jump there is not taken for part of the gesture.
    void Press(glm::vec2 at) {
        E().GetInput().InjectPointerMove(at);
        Frames(1);
        E().GetInput().InjectPointerDown(at);
        Frames(1);
    }
    void MoveTo(glm::vec2 at) {
        E().GetInput().InjectPointerMove(at);
        Frames(1);
    }
    void Release() {
        E().GetInput().InjectPointerUp();
        Frames(1);
    }
    // A UI panel over the whole screen.
    void CoverWithUi() {
        (void)engine::EventSystem::Of(E());
        engine::Canvas& canvas = engine::UiFactory::CreateCanvas(E());
        engine::UiFactory::CreateImage(canvas.Owner(), "Panel")
            .Owner()
            .GetComponent<engine::RectTransform>()
            ->Stretch();
    }
    // Makes a swipe component of either kind and routes its callback into the shared vector.
    // Several managers in one test write to the same vector, so it cannot tell them apart, but an
    // empty vector proves that all of them stayed silent.
    template <class S>
    S& Swipes(int type) {
        auto& s = E().CreateObject("Swipe").AddComponent<S>();
        s.swipeType = type;
        s.onSwipe = [this](float d) { swipes.push_back(d); };
        return s;
    }
    std::vector<float> swipes;
};

// Default screen 540 x 960: the threshold 0.05 is 27 pixels across or 48 pixels up.
TEST_F(PointerTest, SimpleSwipeFiresOnceWhenTheThresholdIsPassedAlongItsAxis) {
    struct Case {
        int type;
        glm::vec2 to;
        bool fires;
        float d;
    };
    // Motion is measured from the press at (100, 100), as a signed share of the screen's size
    // along the swipe axis: x 130 gives 30 / 540 = 0.056 and fires. The 40 px vertical case proves
    // that height is the divisor, since 40 / 960 = 0.042 stays below 0.05 while 40 / 540 = 0.074
    // would pass.
    const Case cases[] = {
        {SwipeGesture::Horizontal, {126, 100}, false, 0},    // 26 px: 0.048
        {SwipeGesture::Horizontal, {130, 100}, true, 30.0f / 540},
        {SwipeGesture::Horizontal, {70, 100}, true, -30.0f / 540},
        {SwipeGesture::Horizontal, {100, 300}, false, 0},    // vertical motion is ignored
        {SwipeGesture::Vertical, {100, 140}, false, 0},      // 40 px of 960
        {SwipeGesture::Vertical, {100, 150}, true, 50.0f / 960},
    };
    for (const Case& c : cases) {
        // The vector outlives a case, so the values of the last one must go before the size is
        // checked.
        swipes.clear();
        auto& s = Swipes<SimpleSwipeManager>(c.type);
        Press({100, 100});
        EXPECT_TRUE(s.isSwiping());
        MoveTo(c.to);
        if (c.fires) {
            // Further motion after a swipe is not another one.
            MoveTo(c.to + glm::vec2(60, 60));
            ASSERT_EQ(swipes.size(), 1u) << c.to.x << "," << c.to.y;
            EXPECT_NEAR(swipes[0], c.d, 1e-5);
            EXPECT_FALSE(s.isSwiping());
        } else {
            // Too little motion, or motion along the other axis, does not cancel the gesture: it
            // stays open until the release.
            EXPECT_TRUE(swipes.empty()) << c.to.x << "," << c.to.y;
            EXPECT_TRUE(s.isSwiping());
        }
        Release();
        EXPECT_FALSE(s.isSwiping()) << "a release ends the gesture";
        // The old manager has to be gone before the next case. It would otherwise react to the
        // same pointer and add its own values to the vector.
        E().Destroy(&s.Owner());
        Frames(1);
    }
}

// The reported value is the distance from the press divided by the threshold distance, so 13.5 px
// of 27 gives 0.5. It is measured from the press and not from the last frame: the second move
// spans 27 px but reports -0.5.
TEST_F(PointerTest, DeltaSwipeReportsClampedProgressEveryFrameUntilThePassOrRelease) {
    auto& s = Swipes<DeltaSwipeManager>(SwipeGesture::Horizontal);
    Press({100, 100});
    MoveTo({113.5f, 100});  // half the threshold
    MoveTo({86.5f, 100});   // half the other way
    // At least three reports for two moves, because the gesture also reports without motion. The
    // checks therefore count from the end of the vector.
    ASSERT_GE(swipes.size(), 3u);
    EXPECT_NEAR(swipes[swipes.size() - 2], 0.5f, 1e-4);
    EXPECT_NEAR(swipes.back(), -0.5f, 1e-4);
    EXPECT_TRUE(s.isSwiping());
    // 200 px is about 7.4 thresholds, which is cut to 1. That last value is still delivered in the
    // frame that ends the gesture.
    MoveTo({300, 100});
    EXPECT_FLOAT_EQ(swipes.back(), 1.0f) << "clamped";
    EXPECT_FALSE(s.isSwiping()) << "ended past the threshold";
    const std::size_t count = swipes.size();
    // The pointer is still down here, yet an ended gesture must not start again without a new
    // press.
    MoveTo({320, 100});
    EXPECT_EQ(swipes.size(), count);
    Release();

    Press({100, 100});
    Release();
    // Counted after the release, because the tap itself may report progress. Only reports from the
    // later move would be wrong.
    const std::size_t afterTap = swipes.size();
    MoveTo({300, 100});
    EXPECT_EQ(swipes.size(), afterTap) << "released: no gesture";
}

// The panel stretches over the whole canvas, so the press lands on UI wherever it falls. What
// matters is where the gesture starts.
TEST_F(PointerTest, APressOverTheUiStartsNoGestureAndNoDrag) {
    CoverWithUi();
    auto& simple = Swipes<SimpleSwipeManager>(SwipeGesture::Horizontal);
    auto& delta = Swipes<DeltaSwipeManager>(SwipeGesture::Horizontal);
    auto& dragger = E().CreateObject("Dragger").AddComponent<SimpleRaycastDragger>();
    int begins = 0;
    dragger.onDragBegin = [&] { ++begins; };
    Frames(1);
    Press({100, 100});
    // 300 px is far beyond the 27 px threshold, so silence here can only come from the press
    // having been refused, not from too little motion.
    MoveTo({400, 100});
    EXPECT_TRUE(swipes.empty());
    EXPECT_FALSE(simple.isSwiping());
    EXPECT_FALSE(delta.isSwiping());
    EXPECT_EQ(begins, 0);
    Release();
}

TEST_F(PointerTest, RaycastDraggerFollowsTheColliderUnderThePointer) {
    GameObject& camObject = E().CreateObject("Cam");
    camObject.GetTransform().localPosition = {0, 10, 0};
    // The camera looks straight down, so the world's up axis is parallel to the view and cannot
    // serve as the up vector. The z axis is given in its place.
    camObject.GetTransform().LookAt({0, 0, 0}, {0, 0, 1});
    camObject.AddComponent<engine::Camera>().isMainCamera = true;
    // The box is 1 unit high and centred at y -0.5, which puts its top at y 0. Hits on it are
    // therefore expected with y equal to 0.
    GameObject& floor = E().CreateObject("Floor");
    floor.AddComponent<engine::BoxCollider>().size = {40, 1, 40};
    floor.GetTransform().localPosition = {0, -0.5f, 0};

    // This object has no collider, so the ray passes through it to the floor even when it is
    // dragged under the pointer.
    GameObject& dragged = E().CreateObject("Dragged");
    auto& dragger = dragged.AddComponent<SimpleRaycastDragger>();
    dragger.moveThisTransform = true;
    dragger.positionOffset = {0, 1, 0};
    std::vector<std::string> calls;
    std::vector<glm::vec3> points;
    dragger.onDragBegin = [&] { calls.push_back("begin"); };
    dragger.onDragFinish = [&] { calls.push_back("finish"); };
    dragger.onDrag = [&](glm::vec3 p) { points.push_back(p); };
    Frames(1);

    Press({270, 480});  // the screen's centre: straight down onto the floor's top
    ASSERT_FALSE(points.empty());
    EXPECT_NEAR(glm::length(points.back() - glm::vec3(0, 0, 0)), 0, 1e-3);
    // The object goes to the hit point plus positionOffset: (0, 0, 0) + (0, 1, 0). The onDrag
    // callback gets the bare hit point without the offset.
    EXPECT_NEAR(glm::length(dragged.GetTransform().Position() - glm::vec3(0, 1, 0)), 0, 1e-3);
    MoveTo({400, 480});
    // Only the size of the shift is checked, so the test does not depend on which world direction
    // is the right-hand side of this camera's picture.
    EXPECT_GT(std::abs(points.back().x), 0.5f) << "moved sideways with the pointer";
    EXPECT_NEAR(points.back().y, 0, 1e-3);
    EXPECT_NEAR(glm::length(dragged.GetTransform().Position() - points.back() - glm::vec3(0, 1, 0)),
                0, 1e-3);
    Release();
    // The drag lasted several frames, yet begin and finish are each told once and in this order.
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "finish"}));

    // Out of reach: past 100 units nothing is hit.
    floor.GetTransform().localPosition = {0, -200, 0};
    // The floor's top is now at y -199.5, which is 209.5 units below the camera at y 10. The
    // points of the first drag are dropped so that an empty vector proves the second press hit
    // nothing.
    points.clear();
    Press({270, 480});
    EXPECT_TRUE(points.empty());
    Release();
}

// ---------------------------------------------------------------- velocity

class VelocityTrackerTest : public game_test::GameFixture {};

TEST_F(VelocityTrackerTest, MeasuresMotionAndTurnRatesAndSmoothsThem) {
    GameObject& o = E().CreateObject("Tracked");
    // The tracker is made while the object is still at its starting pose, so the first Update
    // measures the move from there.
    VelocityTracker tracker(o.GetTransform());
    tracker.smoothingTime = 1.0f;
    o.GetTransform().localPosition = {1, 0, 0};
    tracker.Update(0.5f);
    // One unit in 0.5 s is a velocity of 2. The smoothed value moves from 0 towards it by frame
    // time x smoothingTime = 0.5, which gives 1, so a larger smoothingTime follows faster.
    EXPECT_NEAR(glm::length(tracker.velocity - glm::vec3(2, 0, 0)), 0, 1e-5);
    EXPECT_NEAR(glm::length(tracker.smoothVelocity - glm::vec3(1, 0, 0)), 0, 1e-5)
        << "half way with 0.5 s x 1";

    // A quarter turn to the right in one second; then a pitch of a quarter turn.
    const float quarter = std::numbers::pi_v<float> / 2;
    o.GetTransform().localRotation = glm::angleAxis(quarter, glm::vec3(0, 1, 0));
    tracker.Update(1.0f);
    EXPECT_NEAR(std::abs(tracker.yawRate), quarter, 1e-4);
    EXPECT_NEAR(tracker.pitchRate, 0, 1e-4);
    // The position has not changed since the last Update, so the raw velocity drops to zero at
    // once and keeps nothing of the earlier motion.
    EXPECT_NEAR(glm::length(tracker.velocity), 0, 1e-5);
    const float yaw = tracker.yawRate;
    // From +90 to -90 degrees is 180 degrees in one second, so the rate has the size of pi,
    // against pi / 2 for the turn before.
    o.GetTransform().localRotation = glm::angleAxis(-quarter, glm::vec3(0, 1, 0));
    tracker.Update(1.0f);
    EXPECT_NEAR(tracker.yawRate, -2 * yaw, 1e-4) << "the other way, twice as far";

    // A rate is a change divided by time, so a zero step has no meaningful result. The last rates
    // must survive it unchanged.
    tracker.Update(0.0f);
    EXPECT_NEAR(tracker.yawRate, -2 * yaw, 1e-4) << "a zero frame time is ignored";
    tracker.ResetVelocity();
    EXPECT_EQ(tracker.yawRate, 0);
    EXPECT_EQ(tracker.smoothYawRate, 0);
    EXPECT_EQ(tracker.smoothVelocity, glm::vec3(0));
}

// The angle is measured from the third argument to the first, around the second. The optional flag
// swaps the handedness and with it the sign, not the size.
TEST_F(VelocityTrackerTest, SignedAngleFollowsTheHandedness) {
    const glm::vec3 up{0, 1, 0};
    const glm::vec3 forward{0, 0, 1};
    const glm::vec3 toRight{1, 0, 0};
    EXPECT_NEAR(VelocityTracker::SignedAngle(toRight, up, forward), std::numbers::pi / 2, 1e-5);
    EXPECT_NEAR(VelocityTracker::SignedAngle(toRight, up, forward, true), -std::numbers::pi / 2, 1e-5);
    EXPECT_NEAR(VelocityTracker::SignedAngle(forward, up, forward), 0, 1e-6);
    // At exactly half a turn both signs describe the same angle, so only the size is compared.
    EXPECT_NEAR(std::abs(VelocityTracker::SignedAngle(-forward, up, forward)), std::numbers::pi, 1e-5);
}

// ---------------------------------------------------------------- small components

class SceneBitsTest : public game_test::MergeFixture {};

// A billboard takes over the camera's viewing direction and does not aim at the camera's position.
// A dot product above 0.9999 of two unit vectors allows an error of about 0.8 degrees.
TEST_F(SceneBitsTest, BillboardFacesTheWayTheMainOrTheGivenCameraLooks) {
    GameObject& mainCam = E().CreateObject("Main");
    mainCam.GetTransform().LookAt({5, 0, 1});
    mainCam.AddComponent<engine::Camera>().isMainCamera = true;
    GameObject& other = E().CreateObject("Other");
    other.GetTransform().LookAt({0, -1, 0}, {0, 0, 1});
    auto& otherCam = other.AddComponent<engine::Camera>();

    auto& byMain = E().CreateObject("A").AddComponent<Billboard>();
    auto& byGiven = E().CreateObject("B").AddComponent<Billboard>();
    byGiven.specifyCamera = true;
    byGiven.overrideCamera = &otherCam;
    Frames(1);
    EXPECT_GT(glm::dot(byMain.GetTransform().Forward(), mainCam.GetTransform().Forward()), 0.9999f);
    EXPECT_GT(glm::dot(byGiven.GetTransform().Forward(), other.GetTransform().Forward()), 0.9999f);
    // Turning the camera after the first frame shows that its direction is read again later and
    // not just once at the start.
    mainCam.GetTransform().LookAt(mainCam.GetTransform().Position() + glm::vec3(-1, 0, 0));
    Frames(1);
    EXPECT_GT(glm::dot(byMain.GetTransform().Forward(), glm::vec3(-1, 0, 0)), 0.9999f);
}

// The offset is (1, 2, 0) - (1, 0, 0) = (0, 2, 0), fixed by the end of the first frame. With the
// anchor at (4, 1, 3) the object must then be at (4, 3, 3).
TEST_F(SceneBitsTest, HoverAboveKeepsItsStartingOffsetAndOptionallyItsRotation) {
    GameObject& anchor = E().CreateObject("Anchor");
    anchor.GetTransform().localPosition = {1, 0, 0};
    for (bool keep : {true, false}) {
        GameObject& o = E().CreateObject("Hover");
        o.GetTransform().localPosition = {1, 2, 0};
        o.GetTransform().localRotation = glm::angleAxis(0.5f, glm::vec3(0, 1, 0));
        auto& hover = o.AddComponent<HoverAbove>();
        hover.hoverTransform = &anchor;
        hover.keepOrientation = keep;
        Frames(1);
        anchor.GetTransform().localPosition = {4, 1, 3};
        // Overwrites the rotation from outside. With keepOrientation the starting 0.5 rad comes
        // back in the next frame, without it this identity rotation stays.
        o.GetTransform().localRotation = glm::quat(1, 0, 0, 0);
        Frames(1);
        EXPECT_NEAR(glm::length(o.GetTransform().Position() - glm::vec3(4, 3, 3)), 0, 1e-5);
        const float turned = glm::angle(o.GetTransform().Rotation());
        EXPECT_NEAR(turned, keep ? 0.5f : 0.0f, 1e-4) << "keep " << keep;
        // The anchor returns to its starting place for the second round. Left at (4, 1, 3), it
        // would give the next object a different offset.
        anchor.GetTransform().localPosition = {1, 0, 0};
        E().Destroy(&o);
        Frames(1);
    }
}

TEST_F(SceneBitsTest, IKHandsFindsHandsDepthFirstAndSetsGoalsFromTheAttachPoints) {
    GameObject& model = E().CreateObject("Model");
    // The model stays inactive while its parts are put together, so the search for the hands that
    // activation triggers finds the finished hierarchy and settings.
    model.SetActive(false);
    GameObject& arms = E().CreateObject("Arms", &model);
    // This hand sits three levels down but in the first branch. A search level by level would find
    // the direct child of the same name first.
    GameObject& deep = E().CreateObject("Hand_L", &E().CreateObject("Upper", &arms));
    E().CreateObject("Hand_L", &model);  // a later sibling's match loses to the deep one
    GameObject& right = E().CreateObject("Hand_R", &model);
    auto& animator = model.AddComponent<engine::Animator>();
    animator.ikPass = true;
    auto& ik = model.AddComponent<IKHands>();
    ik.manuallySpecifyHands = false;
    GameObject& attach = E().CreateObject("AttachLeft");
    attach.GetTransform().localPosition = {1, 2, 3};
    ik.handPositions.attachLeft = &attach;
    ik.leftHandPositionWeight = 0.75f;
    ik.rightHandRotationWeight = 0.25f;
    model.SetActive(true);
    EXPECT_EQ(ik.leftHandObj.Get(), &deep);
    EXPECT_EQ(ik.rightHandObj.Get(), &right);

    // Called directly, so the test does not depend on when the animator runs its pass. Weights are
    // applied for both hands, even for the right one, which has no attach point to take a goal
    // from.
    ik.OnAnimatorIK(0);
    EXPECT_FLOAT_EQ(animator.GetIKPositionWeight(engine::AvatarIKGoal::LeftHand), 0.75f);
    EXPECT_FLOAT_EQ(animator.GetIKRotationWeight(engine::AvatarIKGoal::RightHand), 0.25f);
    EXPECT_EQ(animator.GetIKPosition(engine::AvatarIKGoal::LeftHand), glm::vec3(1, 2, 3));
    EXPECT_NE(animator.GetIKPosition(engine::AvatarIKGoal::RightHand), glm::vec3(1, 2, 3))
        << "no attach point for the right hand";

    // While inactive the component leaves the animator alone: the goal keeps the old (1, 2, 3)
    // although the attach point has moved.
    ik.isActive = false;
    attach.GetTransform().localPosition = {9, 9, 9};
    ik.OnAnimatorIK(0);
    EXPECT_EQ(animator.GetIKPosition(engine::AvatarIKGoal::LeftHand), glm::vec3(1, 2, 3));
}

TEST_F(SceneBitsTest, ActivateRandomItemShowsExactlyOneAndAllOfThemOverTime) {
    GameObject& holder = E().CreateObject("Holder");
    // Activation makes the pick, so the holder is kept inactive until the list is filled.
    holder.SetActive(false);
    auto& picker = holder.AddComponent<ActivateRandomItem>();
    std::vector<GameObject*> items;
    for (int i = 0; i < 4; ++i) {
        items.push_back(&E().CreateObject("Item" + std::to_string(i)));
        picker.items.push_back(items.back());
    }
    std::set<GameObject*> seen;
    // With even, independent picks, the chance that one of four items never shows in 200 rounds is
    // about 4 x 0.75^200, far below 1e-20, so the final check will not fail by bad luck.
    for (int round = 0; round < 200; ++round) {
        holder.SetActive(true);
        int active = 0;
        for (GameObject* o : items)
            if (o->ActiveSelf()) {
                ++active;
                seen.insert(o);
            }
        ASSERT_EQ(active, 1) << "round " << round;
        holder.SetActive(false);
    }
    EXPECT_EQ(seen.size(), items.size());
}

TEST_F(SceneBitsTest, SpecialAnimalRendererRemakesItsTextureWhenTheScreenResizes) {
    GameObject& o = E().CreateObject("AnimalCam");
    auto& cam = o.AddComponent<engine::Camera>();
    auto& renderer = o.AddComponent<SpecialAnimalRenderer>();
    auto& canvas = engine::UiFactory::CreateCanvas(E());
    auto& image = canvas.Owner().AddComponent<engine::RawImage>();
    // The camera and the listed images must hold the same texture, so a remade one has to be
    // handed to both. An image left behind would keep showing the old picture.
    renderer.imagesUsingTexture = {&image};
    Frames(1);
    ASSERT_NE(cam.targetTexture, nullptr);
    EXPECT_EQ(cam.targetTexture->width, 540);
    EXPECT_EQ(cam.targetTexture->height, 960);
    EXPECT_EQ(image.texture, cam.targetTexture);
    const auto first = cam.targetTexture;
    Frames(2);
    EXPECT_EQ(cam.targetTexture, first) << "same size: kept";
    engine::Screen::Of(E()).SetSize(1080, 1920);
    Frames(1);
    EXPECT_NE(cam.targetTexture, first);
    EXPECT_EQ(cam.targetTexture->width, 1080);
    EXPECT_EQ(renderer.cached_height, 1920);
    EXPECT_EQ(image.texture, cam.targetTexture);
}

// The hybrid is the one record not unlocked by default, so the test can tell whether a merge
// unlocks it.
constexpr const char* PairCatalogue = R"({"records": [
    {"name": "Lion", "UnlockedByDefault": true}, {"name": "Eagle", "UnlockedByDefault": true},
    {"name": "Ligle", "Craftable": true, "A": "Lion", "B": "Eagle"}],
    "animals": ["Lion", "Eagle", "Ligle"], "animalListOrder": []})";

TEST_F(SceneBitsTest, CreativeSceneSitsTwoAnimalsAndMergesThemWithoutUnlocking) {
    UseCatalogue(PairCatalogue);
    auto viewer = [&](const char* name) {
        GameObject& o = E().CreateObject(name);
        auto& v = o.AddComponent<AnimalModelViewerBasic>();
        v.animalModelTransformParent = &o;
        return &v;
    };
    auto& manager = E().CreateObject("Creative").AddComponent<CreativeSceneManager>();
    manager.animalViewer_a = viewer("A");
    manager.animalViewer_b = viewer("B");
    GameObject& confetti = E().CreateObject("Confetti");
    GameObject& button = E().CreateObject("MergeButton");
    GameObject& stars = E().CreateObject("FiveStar");
    // All three start hidden and the camera's animator starts disabled, so whatever is on later
    // was switched on by the manager.
    for (GameObject* o : {&confetti, &button, &stars}) o->SetActive(false);
    auto& cameraMove = E().CreateObject("CameraMove").AddComponent<engine::Animator>();
    cameraMove.SetEnabled(false);
    manager.Confetti = &confetti;
    manager.MergeButton = &button;
    manager.FiveStarCanvas = &stars;
    manager.CameraAnimator = &cameraMove;
    Frames(1);

    // The first animal fills slot a and the second slot b. The merge button appears only once both
    // are taken.
    manager.AddAnimal(Find("Lion"));
    EXPECT_EQ(manager.a, Find("Lion"));
    EXPECT_FALSE(button.ActiveSelf());
    manager.AddAnimal(Find("Eagle"));
    EXPECT_EQ(manager.b, Find("Eagle"));
    EXPECT_TRUE(button.ActiveSelf());
    auto* modelB = manager.animalViewer_b->currentAnimalModel.Get();
    ASSERT_NE(modelB, nullptr);
    EXPECT_EQ(modelB->GetComponentInChildren<engine::Animator>()->LastRequested(), "Sit");

    manager.DoMergeAnimation();
    EXPECT_TRUE(confetti.ActiveSelf());
    EXPECT_FALSE(button.ActiveSelf());
    // The hybrid replaces the model in viewer a, and viewer b is emptied.
    EXPECT_EQ(manager.animalViewer_a->currentAnimal, Find("Ligle"));
    EXPECT_EQ(manager.animalViewer_b->currentAnimal, nullptr);
    EXPECT_FALSE(Find("Ligle")->Unlocked());
    // The checks bracket the delays: the camera starts between 1.9 and 2.1 s after the merge, and
    // the stars appear between 2.1 and 4.1 s.
    Seconds(1.9);
    EXPECT_FALSE(cameraMove.Enabled());
    Seconds(0.2);
    EXPECT_TRUE(cameraMove.Enabled());
    EXPECT_FALSE(stars.ActiveSelf());
    Seconds(2.0);
    EXPECT_TRUE(stars.ActiveSelf());
}

}  // namespace
