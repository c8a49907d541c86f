/*
 * Exercises the two cameras of the game: the rig that orbits the shown animal, and the follow
 * camera that chases a target and shakes. Tests change public fields or viewers, inject pointer
 * input, step the engine by frames or seconds, then read the cameras' fields and transforms. The
 * rig tests share a scene built in SetUp; two of them load the "Main" screen and look up the rig
 * found there. The follow tests call Follow() to build what they need.
 */
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/scene/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiFactory.h"
#include "game/view/PointerOverUi.h"
#include "game/view/RotateAndZoomCamera.h"
#include "game/view/SimpleCameraFollow.h"
#include "tests/game/MergeFixture.h"

using namespace zoofold;
using engine::GameObject;

namespace {

// Two animals unlocked by default and one hybrid of them. Ligle starts locked, so a test that
// wants it previewed must unlock it first.
constexpr const char* PairCatalogue = R"({"records": [
    {"name": "Lion", "UnlockedByDefault": true}, {"name": "Eagle", "UnlockedByDefault": true},
    {"name": "Ligle", "Craftable": true, "A": "Lion", "B": "Eagle"}],
    "animals": ["Lion", "Eagle", "Ligle"], "animalListOrder": []})";

// A rig with its camera, zoom reference and the two viewers, built inactive and then activated
// like an authored screen.
class OrbitRigTest : public game_test::MergeFixture {
  protected:
    void SetUp() override {
        MergeFixture::SetUp();
        UseCatalogue(PairCatalogue);
        GameObject& root = E().CreateObject("Rig");
        // The root is off while the rig's references are assigned, so activation finds camera,
        // zoom reference, viewers and marker already in place.
        root.SetActive(false);
        rig = &root.AddComponent<RotateAndZoomCamera>();
        GameObject& reference = E().CreateObject("ZoomReference", &root);
        reference.GetTransform().localPosition = {0, 0, 20};
        GameObject& camObject = E().CreateObject("Cam", &root);
        rig->cam = &camObject.AddComponent<engine::Camera>();
        rig->zoomReference = &reference;
        GameObject& standardObject = E().CreateObject("Standard");
        standard = &standardObject.AddComponent<AnimalModelViewerBasic>();
        standard->animalModelTransformParent = &standardObject;
        GameObject& mergeObject = E().CreateObject("Preview");
        // Set apart from the standard viewer so that the midpoint between the two models differs
        // from either model's position.
        mergeObject.GetTransform().localPosition = {4, 0, 0};
        preview = &mergeObject.AddComponent<ZoofoldModelViewer>();
        preview->animalModelTransformParent = &mergeObject;
        marker = &E().CreateObject("Marker");
        marker->SetActive(false);
        rig->standardViewer = standard;
        rig->mergeViewer = preview;
        rig->tempTransform = marker;
        root.SetActive(true);
        Frames(1);
    }
    // Runs a frame between the steps so that the rig sees them one after the other. The pointer
    // goes to the start before the press, which keeps that jump out of the drag. The button is
    // still down on return; the caller must inject the pointer up before a new drag can begin.
    void Drag(glm::vec2 from, glm::vec2 to) {
        E().GetInput().InjectPointerMove(from);
        Frames(1);
        E().GetInput().InjectPointerDown(from);
        Frames(1);
        E().GetInput().InjectPointerMove(to);
        Frames(1);
    }
    RotateAndZoomCamera* rig = nullptr;
    AnimalModelViewerBasic* standard = nullptr;
    ZoofoldModelViewer* preview = nullptr;
    GameObject* marker = nullptr;
};

TEST_F(OrbitRigTest, DistanceIsClampedToItsLimits) {
    standard->SetAnimal(Find("Lion"));
    struct Case {
        float set;
        float expected;
    };
    // The limits are 10 and 50: 60 falls to 50 and 5 rises to 10, while the limits themselves and
    // 23 stay as set.
    for (const Case c : {Case{60, 50}, Case{5, 10}, Case{10, 10}, Case{50, 50}, Case{23, 23}}) {
        rig->distance = c.set;
        Frames(1);
        EXPECT_FLOAT_EQ(rig->distance, c.expected) << "set " << c.set;
    }
}

TEST_F(OrbitRigTest, DraggingTurnsAndZoomsWithinTheLimitsAndNotWhenLocked) {
    standard->SetAnimal(Find("Lion"));
    rig->distance = 20;
    Frames(1);
    const float yaw = rig->YRotation;
    Drag({100, 100}, {130, 110});
    // The 30 pixels to the right add to the yaw and the 10 pixels up shorten the distance.
    // DragUnits turns pixels into the units that the speeds apply to.
    EXPECT_NEAR(rig->YRotation - yaw, PointerOverUi::DragUnits(E(), 30) * rig->rotationSpeed, 1e-4);
    EXPECT_NEAR(rig->distance, 20 - PointerOverUi::DragUnits(E(), 10) * rig->zoomSpeed, 1e-4);

    // A long drag down zooms out only as far as the limit.
    E().GetInput().InjectPointerMove({130, -5000});
    Frames(1);
    EXPECT_FLOAT_EQ(rig->distance, rig->maxDistance);
    E().GetInput().InjectPointerUp();
    Frames(1);

    rig->userControls = false;
    const float lockedYaw = rig->YRotation;
    Drag({100, 100}, {200, 100});
    EXPECT_FLOAT_EQ(rig->YRotation, lockedYaw);
    E().GetInput().InjectPointerUp();
    Frames(1);
}

TEST_F(OrbitRigTest, ADragOverTheUiDoesNotTurnAndTheHintsFadeWithInteraction) {
    standard->SetAnimal(Find("Lion"));
    (void)engine::EventSystem::Of(E());
    engine::Canvas& canvas = engine::UiFactory::CreateCanvas(E());
    engine::UiFactory::CreateImage(canvas.Owner(), "Panel")
        .Owner()
        .GetComponent<engine::RectTransform>()
        ->Stretch();
    Frames(1);
    const float yaw = rig->YRotation;
    Drag({100, 100}, {200, 100});
    EXPECT_FLOAT_EQ(rig->YRotation, yaw);
    EXPECT_FLOAT_EQ(rig->interract_t, 0.0f);
    E().GetInput().InjectPointerUp();
    canvas.Owner().SetActive(false);
    Frames(1);

    Drag({100, 100}, {110, 100});
    Seconds(1.0);
    EXPECT_FLOAT_EQ(rig->interract_t, 1.0f) << "held for a second: fully shown";
    E().GetInput().InjectPointerUp();
    Seconds(1.0);
    EXPECT_FLOAT_EQ(rig->interract_t, 0.0f);
}

TEST_F(OrbitRigTest, FollowsTheShownAnimalAndFramesTheHybridPreview) {
    standard->SetAnimal(Find("Lion"));
    // No frame is run between SetAnimal and these checks, so the rig must react to the viewer's
    // change at once and not on its next update.
    EXPECT_EQ(rig->lookTarget.Get(), standard->currentAnimalModel.Get());
    EXPECT_FLOAT_EQ(rig->lookOffset, RotateAndZoomCamera::AnimalLookOffset);
    EXPECT_TRUE(rig->userControls);

    Find("Ligle")->Unlock();  // only a hybrid already made is previewed
    preview->SetA(Find("Lion"));
    preview->SetB(Find("Eagle"));
    ASSERT_NE(preview->currentAnimalModel.Get(), nullptr);
    EXPECT_FALSE(rig->userControls);
    EXPECT_FLOAT_EQ(rig->distance, RotateAndZoomCamera::PreviewDistance);
    EXPECT_FLOAT_EQ(rig->YRotation, RotateAndZoomCamera::PreviewYRotation);
    EXPECT_FLOAT_EQ(rig->lookOffset, RotateAndZoomCamera::PreviewLookOffset);
    EXPECT_EQ(rig->lookTarget.Get(), marker);
    EXPECT_TRUE(marker->ActiveSelf());
    const glm::vec3 mid = (standard->currentAnimalModel->GetTransform().Position() +
                           preview->currentAnimalModel->GetTransform().Position()) *
                          0.5f;
    EXPECT_NEAR(glm::length(marker->GetTransform().Position() - mid), 0, 1e-5);

    // Taking one parent away ends the preview, which must give back user control, switch the
    // marker off and restore the look target.
    preview->SetB(nullptr);
    EXPECT_TRUE(rig->userControls);
    EXPECT_FALSE(marker->ActiveSelf());
    EXPECT_EQ(rig->lookTarget.Get(), standard->currentAnimalModel.Get());
}

TEST_F(OrbitRigTest, TheCameraSettlesAtTheReferenceDirectionAndLooksAtTheTarget) {
    standard->SetAnimal(Find("Lion"));
    rig->distance = 30;
    Seconds(5.0);
    engine::Transform& cam = rig->cam->GetTransform();
    // The zoom reference sits at (0, 0, 20); its direction scaled to the distance of 30 gives the
    // goal.
    EXPECT_NEAR(glm::length(cam.localPosition - glm::vec3(0, 0, 30)), 0, 1e-2);
    const glm::vec3 goal = standard->currentAnimalModel->GetTransform().Position() +
                           glm::vec3(0, RotateAndZoomCamera::AnimalLookOffset, 0);
    // A dot product above 0.9999 allows less than one degree between the view direction and the
    // line to the goal.
    EXPECT_GT(glm::dot(cam.Forward(), glm::normalize(goal - cam.Position())), 0.9999f);
}

TEST_F(OrbitRigTest, TheMainScreenRunsTheRigFirstAroundTheShownAnimal) {
    AnimalViewer::UpdateInitialAnimal(Find("Eagle"));
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(2);
    auto* mainRig = E().FindObjectOfType<RotateAndZoomCamera>();
    ASSERT_NE(mainRig, nullptr);
    // The rig's order must be strictly lower than that of the other components on the loaded
    // screen; a tie fails as well. Objects kept across loads are left out, as they do not belong
    // to the screen.
    for (GameObject* o : E().Objects())
        if (!o->Root()->KeptAcrossLoads())
            for (const auto& c : o->Components())
                if (c.get() != mainRig) {
                    EXPECT_LT(mainRig->ExecutionOrder(), c->ExecutionOrder()) << o->Path();
                }
    auto* viewer = E().FindObject("AnimalViewer")->GetComponent<AnimalModelViewerBasic>();
    ASSERT_NE(viewer->currentAnimalModel.Get(), nullptr) << "the first animal is shown";
    EXPECT_EQ(viewer->currentAnimal, Find("Eagle"));
    EXPECT_EQ(mainRig->lookTarget.Get(), viewer->currentAnimalModel.Get());
    EXPECT_EQ(engine::Camera::Main(E()), mainRig->cam.Get());
}

TEST_F(OrbitRigTest, OnTheMainScreenADragOnTheStageTurnsAndADragOnThePanelsDoesNot) {
    AnimalViewer::UpdateInitialAnimal(Find("Lion"));
    (void)engine::EventSystem::Of(E());
    ASSERT_TRUE(E().LoadScreen("Main"));
    Frames(5);
    auto* mainRig = E().FindObjectOfType<RotateAndZoomCamera>();
    ASSERT_NE(mainRig, nullptr);
    // Pixels from the bottom left of the 540 x 960 screen: the stage shows between the top bar
    // and the tabs, the collection grid below them.
    struct Case {
        const char* where;
        glm::vec2 at;
        bool turns;
    };
    for (const Case c :
         {Case{"stage", {150, 620}, true}, Case{"collection grid", {150, 200}, false},
          Case{"top bar", {150, 920}, false}}) {
        // Read anew for each case, since the stage drag leaves the yaw changed. The comparison
        // below is exact, so the yaw must not drift on its own during the panel cases.
        const float yaw = mainRig->YRotation;
        Drag(c.at, c.at + glm::vec2(40, 0));
        // Without the release the next case would continue this drag instead of starting on its
        // own spot.
        E().GetInput().InjectPointerUp();
        Frames(1);
        EXPECT_EQ(mainRig->YRotation != yaw, c.turns) << c.where;
    }
}

// ---------------------------------------------------------------- follow camera

class FollowCameraTest : public game_test::GameFixture {
  protected:
    // Builds a new target and a new camera on each call and leaves the target field pointing at
    // the latest one. The field of view test relies on the camera component being on the same
    // object as the follow component.
    SimpleCameraFollow& Follow() {
        GameObject& t = E().CreateObject("Target");
        target = &t;
        GameObject& c = E().CreateObject("FollowCam");
        c.AddComponent<engine::Camera>();
        auto& follow = c.AddComponent<SimpleCameraFollow>();
        follow.target = &t;
        return follow;
    }
    GameObject* target = nullptr;
};

TEST_F(FollowCameraTest, PresetsMatchTheTable) {
    struct Row {
        PresetShake preset;
        ShakePreset values;
    };
    // The columns are time, amplitude, frequency and priority.
    const Row rows[] = {{PresetShake::SMALL, {0.5f, 0.03f, 45, 1}},
                        {PresetShake::MEDIUM, {0.65f, 0.1f, 40, 2}},
                        {PresetShake::LARGE, {0.8f, 0.3f, 35, 3}},
                        {PresetShake::NUKE, {1.0f, 0.45f, 35, 4}}};
    for (const Row& row : rows) {
        // A fresh component per row, so no running shake can turn the preset down.
        SimpleCameraFollow& follow = Follow();
        follow.Shake(row.preset);
        EXPECT_FLOAT_EQ(follow.shakeTime, row.values.time);
        EXPECT_FLOAT_EQ(follow.shakeTimeRemaining, row.values.time);
        EXPECT_FLOAT_EQ(follow.shakeAmplitude, row.values.amplitude);
        EXPECT_FLOAT_EQ(follow.shakeFrequency, row.values.frequency);
        EXPECT_FLOAT_EQ(follow.shakePriority, row.values.priority);
    }
}

TEST_F(FollowCameraTest, AWeakerShakeIsIgnoredWhileAStrongerRunsAndAStrongerReplacesIt) {
    SimpleCameraFollow& follow = Follow();
    Frames(1);
    // Priorities decide: LARGE has 3, so SMALL with 1 is dropped and NUKE with 4 takes over. No
    // frame passes between the calls, so LARGE still has its full time left.
    follow.Shake(PresetShake::LARGE);
    follow.Shake(PresetShake::SMALL);
    EXPECT_FLOAT_EQ(follow.shakeAmplitude, 0.3f) << "SMALL ignored during LARGE";
    follow.Shake(PresetShake::NUKE);
    EXPECT_FLOAT_EQ(follow.shakeAmplitude, 0.45f) << "NUKE replaces LARGE";
    // NUKE lasts 1 second, so 1.5 seconds outlast it; the time left must stop at 0 and not go
    // below.
    Seconds(1.5);
    EXPECT_FLOAT_EQ(follow.shakeTimeRemaining, 0.0f);
    follow.Shake(PresetShake::SMALL);
    EXPECT_FLOAT_EQ(follow.shakeAmplitude, 0.03f) << "after the shake ended any may start";
}

TEST_F(FollowCameraTest, StartsAtTheOffsetLookingAtTheLookPointAndChasesAMovingTarget) {
    SimpleCameraFollow& follow = Follow();
    follow.offset = {0, 3, -6};
    follow.lookOffset = {0, 1, 0};
    // x and z follow the target's axes, y the world's. The quarter turn below carries the local
    // (0, 0, -6) to world (-6, 0, 0), and the height of 3 is added along world y.
    follow.offsetSpace = {Space::Local, Space::Global};
    target->GetTransform().localRotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    Frames(1);
    engine::Transform& cam = follow.GetTransform();
    // Local offset behind a target turned to +x: the camera sits at -x.
    EXPECT_NEAR(glm::length(cam.Position() - glm::vec3(-6, 3, 0)), 0, 1e-3);
    const glm::vec3 look = glm::normalize(glm::vec3(0, 1, 0) - cam.Position());
    EXPECT_GT(glm::dot(cam.Forward(), look), 0.999f);

    // The goal moves to (10 - 6, 3, 0) = (4, 3, 0), 10 units from the camera. One frame may cover
    // part of that but must leave more than 1 unit.
    target->GetTransform().localPosition = {10, 0, 0};
    Frames(1);
    const float early = glm::length(cam.Position() - glm::vec3(4, 3, 0));
    EXPECT_GT(early, 1.0f) << "smoothed, not snapped";
    Seconds(60);
    EXPECT_NEAR(glm::length(cam.Position() - glm::vec3(4, 3, 0)), 0, 1e-2);
    follow.freezePosition = true;
    // Without the freeze the goal would now be (14, 3, 0); the camera must stay where it had
    // settled.
    target->GetTransform().localPosition = {20, 0, 0};
    Seconds(5);
    EXPECT_NEAR(glm::length(cam.Position() - glm::vec3(4, 3, 0)), 0, 1e-2) << "frozen";
}

TEST_F(FollowCameraTest, OffsetSpacesReadAxesFromTheTargetOrTheWorld) {
    SimpleCameraFollow& follow = Follow();
    engine::Transform& t = target->GetTransform();
    t.localPosition = {1, 2, 3};
    // Turned 90 degrees around z: its up is world -x, its right world +y.
    t.localRotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    const glm::vec3 offset{1, 2, 3};
    struct Case {
        VectorSpace space;
        glm::vec3 expected;
    };
    // GetOffset returns the target's position plus the offset, not the offset alone. With local x,
    // z and global y, x = 1 goes to world +y, so the offset is (0, 1 + 2, 3), and adding the
    // position (1, 2, 3) gives (1, 5, 6). With global x, z and local y, up is world -x: (1 - 2, 0,
    // 3) + (1, 2, 3) = (0, 2, 6).
    const Case cases[] = {
        {{Space::Global, Space::Global}, {2, 4, 6}},
        {{Space::Local, Space::Global}, {1, 5, 6}},
        {{Space::Global, Space::Local}, {0, 2, 6}},
        {{Space::Local, Space::Local}, {-1, 3, 6}},
    };
    for (const Case& c : cases) {
        const glm::vec3 p = c.space.GetOffset(t, offset);
        EXPECT_NEAR(glm::length(p - c.expected), 0, 1e-4)
            << int(c.space.xzAxis) << int(c.space.yAxis) << " got " << p.x << "," << p.y << ","
            << p.z;
    }
    EXPECT_EQ(t.localPosition, glm::vec3(1, 2, 3));
    EXPECT_EQ(SimpleCameraFollow::Instance(E()), &follow);
}

TEST_F(FollowCameraTest, FieldOfViewApproachesItsTarget) {
    SimpleCameraFollow& follow = Follow();
    Frames(1);
    follow.SetTargetFieldOfView(30, 2);
    EXPECT_FLOAT_EQ(follow.fieldOfViewChangeSpeed, 2);
    Seconds(10);
    EXPECT_NEAR(follow.fieldOfView, 30, 0.01);
    // The follow component keeps its own value and must also hand it to the camera beside it.
    EXPECT_NEAR(follow.Owner().GetComponent<engine::Camera>()->fieldOfView, 30, 0.01);
}

}  // namespace
