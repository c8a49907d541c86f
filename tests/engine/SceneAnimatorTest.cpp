/*
 * Checks keyframe animation on a small tree of objects: clips are added to an Animator by name,
 * played, and followed by stepping the engine and reading the transforms they move. The clips use
 * keys whose values are easy to work out at a given time, so poses, looping, events and the return
 * to rest can be compared with plain numbers. Curves, layers and detail levels are tested here
 * too, the latter two on the same model.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/scene/AnimationCurve.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Layers.h"
#include "engine/scene/LodGroup.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

// A clip moving "Part" along x from 0 to `length` (1 unit per second), with events.
std::shared_ptr<AnimationClip> Slide(std::string name, float length, bool loop,
                                     std::vector<AnimationEvent> events = {}) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = std::move(name);
    clip->length = length;
    clip->loop = loop;
    // The track finds its target by name, so it moves the child that SetUp calls Part. Keys at 0
    // and at length make x equal to the clip's time: after 0.5 s, x is 0.5.
    clip->tracks.push_back(
        {"Part", TransformProperty::LocalPosition, {{0, {0, 0, 0}}, {length, {length, 0, 0}}}});
    clip->events = std::move(events);
    return clip;
}

// Sits on the same object as the Animator and keeps the event names in the order they arrive, so
// both repeats and order can be checked.
class EventLog : public Component, public IAnimationEventReceiver {
  public:
    std::vector<std::string> seen;
    void OnAnimationEvent(const AnimationEvent& e) override { seen.push_back(e.functionName); }
};

class AnimatorTest : public EngineFixture {
  protected:
    // Builds the model the tests share, with the Animator on the parent and the animated part as
    // its child. The engine owns these objects; the pointers here are not for deleting.
    void SetUp() override {
        EngineFixture::SetUp();
        model = &E().CreateObject("Model");
        part = &E().CreateObject("Part", model);
        animator = &model->AddComponent<Animator>();
    }
    // Reads the local position, which is what the clips write, so the parent's place does not
    // matter.
    float PartX() const { return part->GetTransform().localPosition.x; }

    GameObject* model = nullptr;
    GameObject* part = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorTest, FindsClipsByNameWithTheirLengths) {
    animator->AddClip(Slide("Run", 0.6f, true));
    animator->AddClip(Slide("Sit", 1.25f, false));
    ASSERT_NE(animator->FindClip("Sit"), nullptr);
    EXPECT_FLOAT_EQ(animator->FindClip("Sit")->length, 1.25f);
    EXPECT_FLOAT_EQ(animator->FindClip("Run")->length, 0.6f);
    EXPECT_EQ(animator->FindClip("sit"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(animator->Clips().size(), 2u);
}

TEST_F(AnimatorTest, UnknownClipWarnsKeepsTheCurrentOneAndRemembersTheRequest) {
    animator->AddClip(Slide("Run", 1.0f, true));
    animator->Play("Run");
    animator->Play("Gallop");
    // A failed request must not stop what is playing, yet the name asked for can still be read
    // back.
    EXPECT_EQ(animator->CurrentClip()->name, "Run");
    EXPECT_EQ(animator->LastRequested(), "Gallop");
    EXPECT_TRUE(LogHas(LogLevel::Warning, "no clip named 'Gallop'"));
}

TEST_F(AnimatorTest, OneShotClipStopsAtItsLengthHoldingTheLastPose) {
    animator->AddClip(Slide("Sit", 1.0f, false));
    animator->Play("Sit");
    Seconds(0.5);
    EXPECT_NEAR(PartX(), 0.5f, 0.02f);
    EXPECT_TRUE(animator->IsPlaying());
    Seconds(1.0);
    EXPECT_FALSE(animator->IsPlaying());
    // 1.5 s have passed in all, but the time stops at the clip's length instead of running past
    // it.
    EXPECT_FLOAT_EQ(animator->CurrentTime(), 1.0f);
    EXPECT_FLOAT_EQ(PartX(), 1.0f);
}

TEST_F(AnimatorTest, LoopingClipWrapsAndSpeedScalesTime) {
    animator->AddClip(Slide("Run", 1.0f, true));
    animator->speed = 0.5f;
    animator->Play("Run");
    Seconds(1.0);  // half a loop at half speed
    EXPECT_NEAR(animator->CurrentTime(), 0.5f, 0.02f);
    animator->speed = 2.0f;
    Seconds(1.0);  // two more loops: back where it was
    // Two seconds of clip time are added to 0.5, and 2.5 wraps to 0.5. Changing the speed does not
    // restart the clip.
    EXPECT_NEAR(animator->CurrentTime(), 0.5f, 0.05f);
    EXPECT_TRUE(animator->IsPlaying());
}

TEST_F(AnimatorTest, EventsFireOnceEachTimeTheClipPassesThem) {
    auto& log = model->AddComponent<EventLog>();
    animator->AddClip(Slide("Run", 1.0f, true, {{0.0f, "Start", ""}, {0.5f, "Middle", ""}}));
    animator->Play("Run");
    Seconds(0.25);
    // An event at time 0 fires as the clip begins, not just when a loop comes round to it.
    EXPECT_EQ(log.seen, (std::vector<std::string>{"Start"}));
    Seconds(1.0);  // passes Middle, wraps through Start
    // The clip goes from 0.25 to 1.25: it passes 0.5, then wraps at 1.0, where Start is due again,
    // and ends at 0.25 before Middle.
    EXPECT_EQ(log.seen, (std::vector<std::string>{"Start", "Middle", "Start"}));
}

// Pulls the left hand's bone to a target with the weights set in the IK pass.
class HandReacher : public Component, public IAnimatorIKHandler {
  public:
    float weight = 0.5f;
    // The goal is set anew in every pass, because a weight that nobody sets falls back to 0. The
    // Animator must be on the same object, as the pointer is used without a check.
    void OnAnimatorIK(int) override {
        auto* a = Owner().GetComponent<Animator>();
        a->SetIKPositionWeight(AvatarIKGoal::LeftHand, weight);
        a->SetIKPosition(AvatarIKGoal::LeftHand, {2, 0, 0});
    }
};

TEST_F(AnimatorTest, IkPassMovesBonesByTheWeightsSetInIt) {
    GameObject& hand = E().CreateObject("Hand_L", model);
    animator->ikPass = true;
    animator->SetIKBone(AvatarIKGoal::LeftHand, &hand);
    auto& reacher = model->AddComponent<HandReacher>();
    Frames(1);
    // The hand starts at 0 and the target is at x = 2, so a weight of 0.5 takes it halfway, to 1.
    EXPECT_NEAR(hand.GetTransform().Position().x, 1.0f, 1e-5f);
    reacher.SetEnabled(false);  // nobody sets goals: weights fall back to 0
    Frames(1);
    // With weight 0 the pass leaves the bone alone. No clip keys the hand either, so it stays
    // where the last pull put it.
    EXPECT_NEAR(hand.GetTransform().Position().x, 1.0f, 1e-5f);
    EXPECT_EQ(animator->GetIKPositionWeight(AvatarIKGoal::LeftHand), 0.0f);
}

TEST_F(AnimatorTest, StartingAClipReturnsWhatOtherClipsKeyedToTheRestPose) {
    // "Sit" tips Part and lowers Other; "Nod" only slides Part; "Roll" spins Other's scale too.
    GameObject& other = E().CreateObject("Other", model);
    const glm::vec3 otherRest{0.5f, 1.5f, 0};
    // The rest pose differs from the defaults, so resetting to zero position or unit scale would
    // fail the checks below.
    other.GetTransform().localPosition = otherRest;
    other.GetTransform().localScale = {2, 2, 2};
    auto sit = std::make_shared<AnimationClip>();
    sit->name = "Sit";
    sit->tracks = {{"Part", TransformProperty::LocalEulerAngles, {{0, {0, 0, 0}}, {1, {0, 0, 90}}}},
                   {"Other", TransformProperty::LocalPosition, {{0, otherRest}, {1, {0, -1, 0}}}}};
    auto roll = std::make_shared<AnimationClip>();
    roll->name = "Roll";
    roll->loop = true;
    roll->tracks = {{"Other", TransformProperty::LocalScale, {{0, {2, 2, 2}}, {1, {1, 3, 1}}}}};
    animator->AddClip(sit);
    animator->AddClip(roll);
    animator->AddClip(Slide("Nod", 1.0f, false));

    const char* interrupted[] = {"Sit", "Roll", "Nod"};
    for (const char* first : interrupted) {
        SCOPED_TRACE(first);
        animator->Play(first);
        // 0.6 s lies between the keys at 0 and 1 s, so the first clip is cut off while its targets
        // are away from rest.
        Seconds(0.6);
        // No frame runs between this call and the checks, so Play itself must restore the rest
        // pose and apply the new clip's first key. With Nod as the first clip, this is a restart
        // from 0.
        animator->Play("Nod");
        const Transform& p = part->GetTransform();
        const Transform& o = other.GetTransform();
        EXPECT_NEAR(glm::angle(p.localRotation), 0.0f, 1e-4f) << "Part's turn undone";
        EXPECT_NEAR(glm::length(o.localPosition - otherRest), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::length(o.localScale - glm::vec3(2)), 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(PartX(), 0.0f) << "the new clip starts at its own first key";
    }
    // The rest pose is the one before any clip: a finished one-shot does not become it.
    animator->Play("Sit");
    Seconds(2);
    // Roll keys neither Part's turn nor Other's position. Both still hold Sit's last pose here, so
    // they come right only if Play puts back the rest pose.
    animator->Play("Roll");
    EXPECT_NEAR(glm::angle(part->GetTransform().localRotation), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(other.GetTransform().localPosition - otherRest), 0.0f, 1e-5f);
}

// Counts its starts; a model part made and dropped before its first frame must never start.
class StartCounter : public Component {
  public:
    // Holds a reference to the test's counter, which must therefore outlive any frame that could
    // start this component.
    explicit StartCounter(int& starts) : starts_(starts) {}

  protected:
    void OnStart() override { ++starts_; }

  private:
    int& starts_;
};

TEST_F(AnimatorTest, AModelDroppedBeforeItsFirstFrameNeverStarts) {
    int starts = 0;
    for (int i = 0; i < 3; ++i) {
        GameObject& shown = E().CreateObject("Shown");
        shown.AddComponent<Animator>();
        shown.AddComponent<StartCounter>(starts);
        E().Destroy(&shown);  // outside a frame: at once, before any start
    }
    GameObject& kept = E().CreateObject("Kept");
    kept.AddComponent<StartCounter>(starts);
    Frames(2);
    // Just the kept object counts, and it counts once although two frames ran.
    EXPECT_EQ(starts, 1);
}

TEST(AnimationCurveTest, EvaluatesBetweenKeysAndHoldsOutside) {
    const auto linear = AnimationCurve::Linear(0, 0, 2, 4);
    const auto ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    struct Case {
        const AnimationCurve* curve;
        float t;
        // The line rises 2 per unit of time, so 0.5 gives 1 and 1.5 gives 3, while -1 and 9 hold
        // the end values 0 and 4. The eased curve follows 3t² - 2t³: at 0.1 that is 0.03 - 0.002 =
        // 0.028.
        float expected;
    } cases[] = {{&linear, -1, 0},    {&linear, 0.5f, 1},    {&linear, 1.5f, 3}, {&linear, 9, 4},
                 {&ease, 0.5f, 0.5f}, {&ease, 0.1f, 0.028f}, {&ease, 1.2f, 1}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.curve->Evaluate(c.t), c.expected, 1e-3f) << "t=" << c.t;
    // A curve without keys reads 0 instead of failing.
    EXPECT_EQ(AnimationCurve().Evaluate(3), 0.0f);
}

TEST_F(AnimatorTest, LayersNameTheirNumbersAndApplyToWholeTrees) {
    Layers& layers = Layers::Of(E());
    layers.Define(8, "Animals");
    EXPECT_EQ(layers.NameToLayer("Animals"), 8);
    EXPECT_EQ(layers.NameToLayer("UI"), 5);
    EXPECT_EQ(layers.NameToLayer("Nope"), -1);
    // Unknown names add no bit, rather than being shifted by their -1. Layers 0 and 8 give 1 + 256
    // = 257.
    EXPECT_EQ(layers.GetMask({"Default", "Animals", "Nope"}), (1 << 0) | (1 << 8));
    // Switched off first, so that a walk over active children alone would miss it.
    part->SetActive(false);
    Layers::SetLayerRecursively(*model, 8);
    EXPECT_EQ(model->Layer(), 8);
    EXPECT_EQ(part->Layer(), 8) << "inactive descendants are included";
}

TEST_F(AnimatorTest, LodGroupShowsOnlyTheForcedLevel) {
    GameObject& low = E().CreateObject("Low", model);
    auto& lod = model->AddComponent<LodGroup>();
    // Level 0 shows the part and level 1 the low object; each level is a list and may hold several
    // objects.
    lod.levels = {{part}, {&low}};
    lod.ForceLOD(1);
    // Read without running a frame, so forcing a level has to switch the objects at once.
    EXPECT_FALSE(part->ActiveSelf());
    EXPECT_TRUE(low.ActiveSelf());
    lod.ForceLOD(0);
    EXPECT_TRUE(part->ActiveSelf());
    EXPECT_FALSE(low.ActiveSelf());
    EXPECT_EQ(lod.ShownLevel(), 0);
}

}  // namespace
