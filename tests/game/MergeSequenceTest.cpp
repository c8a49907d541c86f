/*
 * Tests the run-in, the single steps and the sequencer on objects built by hand, without the
 * authored screen. A step is started with Play and reports its end through OnComplete, which the
 * tests count or time; the sequencer tests then check how the script chains such steps. Time moves
 * only when a test steps frames, so expected times carry a margin of a frame or two. Cancelling
 * involves two things shared across objects: the static cancel flag, which running steps read, and
 * the scheduler's pending calls.
 */
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/scene/Animator.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Rigidbody.h"
#include "game/catalogue/ZoofoldManager.h"
#include "game/merge/AnimalRunningIntoTheMiddle.h"
#include "game/merge/MergeAnimationScript.h"
#include "game/merge/ScriptedAnimationSteps.h"
#include "game/scheduler/CInvoker.h"
#include "tests/game/MergeFixture.h"

using namespace zoofold;
using engine::GameObject;
using game_test::ProbeAsync;
using game_test::ProbeStep;

namespace {

// Length of one stepped frame. An event falls in the first frame at or after its due time, so it
// may be seen up to this much late.
constexpr double OneFrame = 1.0 / 60.0;

class MergeSequenceTest : public game_test::MergeFixture {
  protected:
    GameObject& Object(std::string name, glm::vec3 at = {0, 0, 0}) {
        GameObject& o = E().CreateObject(std::move(name));
        o.GetTransform().localPosition = at;
        return o;
    }
    // Puts each step on an object of its own. The name matters in the sequencer tests, which
    // record completion times by the name of the owning object.
    template <class T>
    T& Step(std::string name) {
        return Object(std::move(name)).AddComponent<T>();
    }
};

// ---------------------------------------------------------------- run-in

TEST_F(MergeSequenceTest, RunnersMeetAfterSeventeenFiftyAndStartTheBurstAndTheSequenceThen) {
    auto& a = Object("RunnerA", {5, 0, 0}).AddComponent<AnimalModelViewerBasic>();
    auto& b = Object("RunnerB", {-3, 0, 0}).AddComponent<AnimalModelViewerBasic>();
    auto& burst = Object("Burst").AddComponent<engine::ParticleSystem>();
    // Stopped and emptied first, so that IsPlaying turning true later can only mark the meeting.
    burst.Stop(engine::ParticleStopBehavior::StopEmittingAndClear);
    GameObject& egg = Object("Egg");
    // Starts at zero so that any size above it shows that the first step has run.
    egg.GetTransform().localScale = glm::vec3(0);
    auto& script = Object("Sequence").AddComponent<MergeAnimationScript>();
    auto& grow = Step<Animation_UniformScale>("Grow");
    grow.scaledObject = &egg;
    script.scaleUpAnimationA = &grow;
    auto& run = Object("RunIn").AddComponent<AnimalRunningIntoTheMiddle>();
    run.a = &a;
    run.b = &b;
    run.totalTime = 2;
    run.system = &burst;
    run.mergeAnimations = &script;

    // The run-in destroys the runner, so the loop below needs a handle that can tell when it is
    // gone.
    engine::Handle<AnimalModelViewerBasic> runnerA(&a);
    Frames(1);
    EXPECT_FLOAT_EQ(run.a_startDistance, 5);
    EXPECT_FLOAT_EQ(run.b_startDistance, 3);
    // With the frame above this makes 60 frames, one second. Crossing 5 and 3 units in a totalTime
    // of 2 s gives the speeds checked next.
    Frames(59);
    EXPECT_NEAR(a.GetTransform().Position().x, 5 - 2.5, 1e-3) << "2.5 units per second";
    EXPECT_NEAR(b.GetTransform().Position().x, -3 + 1.5, 1e-3) << "1.5 units per second";

    double metAt = -1;
    // Ends when the runner is destroyed; the 3 s limit keeps the test from hanging if they never
    // meet. At 1.75 s the runners would be at 0.625 and -0.375, so the meeting comes before
    // totalTime is over.
    while (runnerA && Now() < 3) {
        E().StepFrame();
        if (burst.IsPlaying() && metAt < 0) {
            metAt = Now();
            EXPECT_GT(egg.GetTransform().localScale.x, 0) << "the sequence began in that frame";
        }
    }
    EXPECT_GT(metAt, 1.75 - 1e-3);
    EXPECT_LE(metAt, 1.75 + OneFrame + 1e-3);
    EXPECT_FALSE(runnerA.Exists()) << "both runners are destroyed when they meet";
}

TEST_F(MergeSequenceTest, CameraCutsHappenAfterEachTimingOnePerFrame) {
    struct Case {
        // One entry per camera. The first camera is on from the start and its time causes no cut,
        // so cutAfter has one entry fewer.
        std::vector<float> times;
        std::vector<double> cutAfter;  // game time of the first frame at each later entry
    } cases[] = {
        {{0, 1.5f, 3}, {1.5, 3}},
        {{0}, {}},
        {{0, 0.001f, 0.002f}, {OneFrame, 2 * OneFrame}},  // both due at once: one cut per frame
    };
    // In the last case both times have passed by the first frame, yet index may move by one per
    // frame, so the second cut is expected a frame after the first.
    for (const auto& c : cases) {
        // Each case needs game time from zero and none of the earlier cameras. The catalogue set
        // in SetUp has to be supplied again after the restart.
        Restart();
        UseCatalogue(game_test::SmallCatalogue());
        std::vector<engine::Camera*> cams;
        auto& run = Object("RunIn").AddComponent<AnimalRunningIntoTheMiddle>();
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            auto& cam = Object("Cam" + std::to_string(i)).AddComponent<engine::Camera>();
            // Matches index 0, the state before the first cut.
            cam.SetEnabled(i == 0);
            cams.push_back(&cam);
            run.cameraTimings.push_back({&cam, c.times[i]});
        }
        std::vector<double> cuts;
        int lastIndex = 0;
        while (Now() < 4) {
            E().StepFrame();
            // A change of index is the sign of a cut. Stepping one frame at a time and comparing
            // with the last value shows a skipped camera as a jump of more than one.
            if (run.index != lastIndex) {
                EXPECT_EQ(run.index, lastIndex + 1);
                lastIndex = run.index;
                cuts.push_back(Now());
                for (std::size_t i = 0; i < cams.size(); ++i)
                    EXPECT_EQ(cams[i]->Enabled(), static_cast<int>(i) == run.index);
            }
        }
        // Has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(cuts.size(), c.cutAfter.size());
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            EXPECT_GT(cuts[i], c.cutAfter[i] - 1e-6);
            EXPECT_LE(cuts[i], c.cutAfter[i] + OneFrame + 1e-6);
        }
    }
}

// ---------------------------------------------------------------- steps

TEST_F(MergeSequenceTest, TimedStepCallsOnFrameEveryFrameAndCompletesTheFrameAfterReachingOne) {
    auto& step = Step<ProbeAsync>("Probe");
    step.totalTime = 1;
    auto completions = game_test::CountCompletions(step);
    std::int64_t completedIn = -1;
    step.OnComplete.Add([&] { completedIn = FrameNumber(); });
    Frames(1);
    step.Play();
    ASSERT_EQ(step.progress.size(), 1u) << "the first call happens inside Play";
    // Ten frames more than the step needs, so a call made after the end would be recorded too.
    Frames(70);
    // One second holds 60 frames. A 61st call is allowed because the summed frame times may still
    // be just short of 1 at the 60th.
    EXPECT_GE(step.progress.size(), 60u);
    EXPECT_LE(step.progress.size(), 61u);
    // Looks for the first call at or above 1, which must also be the last call. The search has no
    // bound of its own and relies on the step having reached 1.
    std::size_t first = 0;
    while (step.progress[first] < 1.0f) ++first;
    EXPECT_EQ(first, step.progress.size() - 1) << "no call after progress reached 1";
    // Progress is not clamped to 1, but it may overshoot by less than two frames' worth.
    EXPECT_LT(step.progress.back(), 1.0f + 1.0f / 30);
    // Reaching 1 does not complete the step in that frame; OnComplete follows in the next one.
    EXPECT_EQ(completedIn, step.frames.back() + 1);
    EXPECT_EQ(*completions, 1);
}

TEST_F(MergeSequenceTest, ACancelledTimedStepTakesOneLastFrameAndNeverCompletes) {
    auto& step = Step<ProbeAsync>("Probe");
    step.totalTime = 1;
    auto completions = game_test::CountCompletions(step);
    Frames(1);
    step.Play();
    Frames(10);
    const std::size_t before = step.progress.size();
    // Setting the flag does nothing by itself. The step reads it in its next frame, after that
    // frame's OnFrame, which is why one more progress value arrives.
    MergeAnimationScript::cancelAnimation() = true;
    Frames(1);
    EXPECT_EQ(step.progress.size(), before + 1) << "the frame's OnFrame comes before the check";
    // Well past the end of the 1 s step, so a step that ignored the flag would have completed by
    // now.
    Seconds(2);
    EXPECT_EQ(step.progress.size(), before + 1);
    EXPECT_EQ(*completions, 0);
}

TEST_F(MergeSequenceTest, ScaleAndRotateStepsFollowTheirCurveAndTotals) {
    GameObject& target = Object("Target");
    auto& scale = Step<Animation_UniformScale>("Scale");
    scale.scaledObject = &target;
    scale.startScale = 2;
    scale.endScale = 4;
    scale.totalTime = 1;
    auto& turn = Step<Animation_RotateAxis>("Turn");
    turn.rotator = &target;
    turn.totalTime = 1;
    turn.totalEulerRotation = {0, 90, 0};
    Frames(1);
    scale.Play();
    turn.Play();
    Seconds(0.5);
    // Halfway through, the curve gives about 0.5, so the scale is 2 + (4 - 2) * 0.5 = 3.
    EXPECT_NEAR(target.GetTransform().localScale.y, 3, 0.05);
    EXPECT_EQ(target.GetTransform().localScale.x, target.GetTransform().localScale.z);
    // Brings the total to 1.5 s, half a second beyond both steps, to show that the end values
    // stay.
    Seconds(1);
    EXPECT_NEAR(target.GetTransform().localScale.x, 4, 0.05) << "curve holds 1 past the end";
    const glm::vec3 forward = target.GetTransform().Forward();
    // A quarter turn about y takes the forward axis from z to x. The margin is wide in degrees:
    // the cosine of 11.5 degrees is still 0.98.
    EXPECT_NEAR(forward.x, 1, 0.02) << "turned by about 90 degrees";
}

TEST_F(MergeSequenceTest, RunSimultaneouslyCompletesOnceAfterItsLastMember) {
    auto& quick = Step<Animation_SwapObjectsOut>("Quick");  // completes inside its Play
    auto& slow = Step<ProbeAsync>("Slow");
    slow.totalTime = 0.5f;
    auto& group = Step<Animation_RunSimultaneously>("Group");
    group.animations = {&quick, &slow};
    auto done = game_test::CountCompletions(group);
    Frames(1);
    group.Play();
    // The quick member has already been counted inside Play. The group must wait until the counter
    // equals the number of members, here 2, before it completes.
    EXPECT_EQ(group.counter, 1);
    EXPECT_EQ(*done, 0);
    Seconds(0.6);
    EXPECT_EQ(group.counter, 2);
    EXPECT_EQ(*done, 1);
}

TEST_F(MergeSequenceTest, EggCrackFreesTheShellAndBlowsItAwayFromTheNextFrame) {
    GameObject& centre = Object("Centre", {0, 1, 0});
    auto& near = Object("Near", {2, 1, 0}).AddComponent<engine::Rigidbody>();
    auto& far = Object("Far", {0, 1, -5}).AddComponent<engine::Rigidbody>();
    for (auto* rb : {&near, &far}) {
        // Kinematic until the crack frees them. Gravity is off so that the velocity after one
        // frame holds nothing but the impulse.
        rb->isKinematic = true;
        rb->useGravity = false;
        rb->mass = 0.5f;
    }
    auto& crack = Step<Animation_EggCrack>("Crack");
    crack.rbs = {&near, &far};
    crack.centrePoint = &centre;
    crack.force = 5;
    auto done = game_test::CountCompletions(crack);
    Frames(1);
    crack.Play();
    // Completion does not wait for the impulse, so a following step may start while the pieces are
    // still at rest.
    EXPECT_EQ(*done, 1) << "completes at once";
    EXPECT_FALSE(near.isKinematic);
    EXPECT_EQ(near.velocity, glm::vec3(0)) << "the impulse waits for the scheduler's next pass";
    Frames(1);
    // Impulse 5 * (1 - d / 10) over mass 0.5, away from the centre.
    EXPECT_NEAR(glm::length(near.velocity - glm::vec3(8, 0, 0)), 0, 1e-3);
    // Near is 2 units away: 5 * (1 - 0.2) = 4, over 0.5 gives 8 along x. Far is 5 units away: 5 *
    // (1 - 0.5) = 2.5, over 0.5 gives 5 along negative z.
    EXPECT_NEAR(glm::length(far.velocity - glm::vec3(0, 0, -5)), 0, 1e-3);
}

TEST_F(MergeSequenceTest, DestroyOverTimeCanStillBeCancelledOnlyOnceTheSchedulerHoldsIt) {
    // Returns whether the piece outlived its destroy time. The flag decides whether a frame passes
    // between scheduling the destruction and cancelling it.
    auto run = [this](bool cancelNextFrame) {
        GameObject& piece = Object("Piece");
        engine::Handle<GameObject> handle(&piece);
        auto& destroy = Step<Animation_DestroyOverTime>("Destroy");
        destroy.toDestroy = {&piece};
        // Equal ends leave no room for chance, so the piece is due at exactly 0.5 s.
        destroy.minTime = destroy.maxTime = 0.5f;
        Frames(1);
        destroy.Play();
        if (cancelNextFrame) Frames(1);
        CInvoker::CancelAll();
        // The waits look at the piece at about 0.4 s and 0.6 s, on either side of the due time.
        Seconds(0.4);
        EXPECT_TRUE(handle.Exists());
        Seconds(0.2);
        return handle.Exists();
    };
    EXPECT_FALSE(run(false)) << "scheduled in the frame of the cancel: not cancelled";
    EXPECT_TRUE(run(true)) << "already active: cancelled";
}

TEST_F(MergeSequenceTest, DestroyTimesSpreadOverTheRangeBothEndsIncluded) {
    std::vector<engine::Handle<GameObject>> pieces;
    auto& destroy = Step<Animation_DestroyOverTime>("Destroy");
    for (int i = 0; i < 20; ++i) {
        GameObject& p = Object("Piece" + std::to_string(i));
        pieces.emplace_back(&p);
        destroy.toDestroy.emplace_back(&p);
    }
    destroy.minTime = 1;
    destroy.maxTime = 2;
    Frames(1);
    destroy.Play();
    // Stops two frames before minTime, when no piece may be gone yet.
    Seconds(1 - 2 * OneFrame);
    for (auto& p : pieces) EXPECT_TRUE(p.Exists());
    // Now near the middle of the range, about 1.47 s. If the delays are drawn evenly and
    // independently, the chance that all twenty fall on one side is only a few in a million.
    Seconds(0.5);
    const auto alive =
        std::count_if(pieces.begin(), pieces.end(), [](auto& p) { return p.Exists(); });
    EXPECT_GT(alive, 0);
    EXPECT_LT(alive, 20);
    // The three waits add up to 2 s, which is maxTime, so the latest possible piece must be gone
    // as well.
    Seconds(0.5 + 2 * OneFrame);
    for (auto& p : pieces) EXPECT_FALSE(p.Exists());
}

TEST_F(MergeSequenceTest, PlayClipCompletesAfterTheClipLengthOrAtOnceWithoutTheClip) {
    auto& animator = Object("Egg").AddComponent<engine::Animator>();
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->name = "Shake";
    clip->length = 0.5f;
    animator.AddClip(clip);
    auto& shake = Step<Animation_PlayClip>("Shake");
    shake.anim = &animator;
    shake.ClipName = "Shake";
    auto& missing = Step<Animation_PlayClip>("Missing");
    missing.anim = &animator;
    // No clip of this name was added to the animator, which is the case under test.
    missing.ClipName = "Wobble";
    auto shaken = game_test::CountCompletions(shake);
    auto skipped = game_test::CountCompletions(missing);
    Frames(1);
    shake.Play();
    EXPECT_EQ(animator.CurrentClip()->name, "Shake");
    // This wait ends a frame before the clip's length and the next a frame after it, so together
    // they pin the completion to within a frame on either side.
    Seconds(0.5 - OneFrame);
    EXPECT_EQ(*shaken, 0);
    Seconds(2 * OneFrame);
    EXPECT_EQ(*shaken, 1);
    missing.Play();
    // No frame is stepped after Play, so the completion has to come from inside the call. Without
    // this a missing clip would hold up the steps behind it.
    EXPECT_EQ(*skipped, 1);
    EXPECT_EQ(animator.LastRequested(), "Wobble") << "the request is made anyway";
}

TEST_F(MergeSequenceTest, ViewAnimalShowsTheAnimalWithItsClip) {
    auto& viewer = Object("HybridViewer").AddComponent<AnimalModelViewerBasic>();
    auto& view = Step<Animation_ViewAnimal>("View");
    view.modelViewer = &viewer;
    view.animal = Find("Ligle");
    view.Animation = "Spin";
    auto done = game_test::CountCompletions(view);
    Frames(1);
    view.Play();
    EXPECT_EQ(*done, 1);
    EXPECT_EQ(viewer.currentAnimal, Find("Ligle"));
    // The viewer creates the model itself, and its animator may sit on a child, hence the search
    // through the children.
    auto* animator = viewer.currentAnimalModel->GetComponentInChildren<engine::Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->CurrentClip()->name, "Spin");
}

// ---------------------------------------------------------------- the sequencer

class SequencerTest : public MergeSequenceTest {
  protected:
    // A sequencer whose fourteen steps are the kinds it expects, each observed.
    void Build() {
        script = &Object("Sequence").AddComponent<MergeAnimationScript>();
        // Each timed step gets a target of its own, so its effect can be read without another step
        // changing it.
        auto timed = [this](const char* name, float seconds) {
            auto& s = Step<Animation_UniformScale>(name);
            s.totalTime = seconds;
            s.scaledObject = &Object(std::string(name) + "Target");
            return &s;
        };
        auto swap = [this](const char* name) { return &Step<Animation_SwapObjectsOut>(name); };
        auto turn = [this](const char* name, float seconds) {
            auto& s = Step<Animation_RotateAxis>(name);
            s.totalTime = seconds;
            s.rotator = &Object(std::string(name) + "Target");
            return &s;
        };
        // These have neither an animator nor a clip name, so they complete at once and add no
        // playing time to the sequence.
        auto clip = [this](const char* name) { return &Step<Animation_PlayClip>(name); };
        script->scaleUpAnimationA = timed("ScaleA", 0.5f);
        script->enableMagic = swap("EnableMagic");
        script->scaleUpAnimationB = timed("ScaleB", 1.0f);
        script->turnOffMagic = swap("TurnOffMagic");
        script->playEggShake = clip("Shake");
        script->rotateCamera = turn("Rotate", 1.0f);
        script->rotateCamera2 = turn("Rotate2", 0.5f);
        script->enableCrackedEgg = swap("Cracked");
        script->eggCrack = &Step<Animation_EggCrack>("Crack");
        script->destroyShell = &Step<Animation_DestroyOverTime>("DestroyShell");
        script->animalViewer = &Step<Animation_ViewAnimal>("View");
        script->cameraBoom = clip("Boom");
        script->showCanvas = swap("ShowCanvas");
        script->showContinueButton = swap("ShowContinue");
        // The script fills animationSequence from the fields above during this frame, so they must
        // be set before it and the list read after it.
        Frames(1);
    }
    // Game time at which each listed step completed (negative: never).
    std::map<std::string, double> CompletionTimes() const { return times; }
    // Call after Build, when the list is filled, and before Begin, or early completions are
    // missed. It watches the entries of the list, so members inside a group are not recorded by
    // themselves.
    void Observe() {
        for (const auto& entry : script->animationSequence) {
            std::string name = entry.animation->Owner().Name();
            // The name is captured by value because the local variable ends with each pass of the
            // loop.
            entry.animation->OnComplete.Add([this, name] { times[name] = Now(); });
        }
    }

    // Null until Build has run.
    MergeAnimationScript* script = nullptr;
    std::map<std::string, double> times;
};

TEST_F(SequencerTest, BuildsTheTwelveEntriesInOrderWithTheContinueButtonTwoSecondsLate) {
    Build();
    const auto& seq = script->animationSequence;
    // Fourteen steps make twelve entries because four of them are paired into two groups: 14 - 4 +
    // 2 = 12.
    ASSERT_EQ(seq.size(), 12u);
    // The null places, 2 and 4, are groups the script creates itself. No field holds them, so
    // their type and members are checked further down.
    const ScriptedAnimation* expected[] = {script->scaleUpAnimationA.Get(),
                                           script->enableMagic.Get(),
                                           nullptr,
                                           script->turnOffMagic.Get(),
                                           nullptr,
                                           script->enableCrackedEgg.Get(),
                                           script->eggCrack.Get(),
                                           script->destroyShell.Get(),
                                           script->animalViewer.Get(),
                                           script->cameraBoom.Get(),
                                           script->showCanvas.Get(),
                                           script->showContinueButton.Get()};
    for (std::size_t i = 0; i < seq.size(); ++i) {
        if (expected[i]) {
            EXPECT_EQ(seq[i].animation.Get(), expected[i]) << "entry " << i;
        }
        EXPECT_FLOAT_EQ(seq[i].delay, i == 11 ? 2.0f : 0.0f) << "entry " << i;
    }
    auto* group2 = dynamic_cast<Animation_RunSimultaneously*>(seq[2].animation.Get());
    auto* group4 = dynamic_cast<Animation_RunSimultaneously*>(seq[4].animation.Get());
    ASSERT_NE(group2, nullptr);
    ASSERT_NE(group4, nullptr);
    // Order within the group is checked as well: the scaling or shaking member comes first, the
    // camera turn second.
    EXPECT_EQ(group2->animations[0].Get(), script->scaleUpAnimationB.Get());
    EXPECT_EQ(group2->animations[1].Get(), script->rotateCamera.Get());
    EXPECT_EQ(group4->animations[0].Get(), script->playEggShake.Get());
    EXPECT_EQ(group4->animations[1].Get(), script->rotateCamera2.Get());
    EXPECT_FALSE(MergeAnimationScript::cancelAnimation());
}

TEST_F(SequencerTest, BeginChainsEveryStepAtLeastAFrameApart) {
    Build();
    Observe();
    std::vector<std::int64_t> playedIn;
    for (const auto& entry : script->animationSequence) {
        auto* step = entry.animation.Get();
        // The list holds frame numbers in order of completion, so its size shows that nothing ran
        // twice and its order that no two entries shared a frame.
        step->OnComplete.Add([this, &playedIn] { playedIn.push_back(FrameNumber()); });
    }
    const double start = Now();
    script->Begin();
    // The timed parts take about 0.5 + 1 + 0.5 + 2 = 4 s, so 8 s leaves ample room for the frames
    // between entries.
    Seconds(8);
    ASSERT_EQ(playedIn.size(), 12u) << "every entry completed once";
    for (std::size_t i = 1; i < playedIn.size(); ++i) EXPECT_GT(playedIn[i], playedIn[i - 1]);
    // Timed entries: 0.5 s, then the group of 1 s; the clip steps lack clips and finish at once.
    EXPECT_NEAR(times["ScaleA"] - start, 0.5, 2 * OneFrame);
    // The delay of the last entry counts from the completion of the one before it. It may run up
    // to two frames over, but never short.
    EXPECT_GE(times["ShowContinue"] - times["ShowCanvas"], 2.0);
    EXPECT_LE(times["ShowContinue"] - times["ShowCanvas"], 2.0 + 2 * OneFrame);
}

TEST_F(SequencerTest, CancellingStopsRunningStepsWithoutCompletingAndTheChain) {
    Build();
    Observe();
    script->Begin();
    Seconds(0.5 + 0.3);  // inside entry 2: ScaleB and Rotate are running
    ASSERT_TRUE(times.count("EnableMagic"));
    ASSERT_FALSE(times.count("Group"));
    MergeAnimationScript::cancelAnimation() = true;
    // The flag reaches steps that are already running, while this drops the calls waiting in the
    // scheduler.
    CInvoker::CancelAll();
    auto& scaleB = *script->scaleUpAnimationB;
    Frames(1);  // the running step takes its last frame, then stops
    // Read after the step's last frame. Taken before it, the value would differ from the final one
    // even though the cancel worked.
    const glm::vec3 frozen = scaleB.scaledObject->GetTransform().localScale;
    Seconds(5);
    // The two are ScaleA and EnableMagic, both finished before the cancel.
    EXPECT_EQ(times.size(), 2u) << "nothing completed after the cancel";
    EXPECT_EQ(scaleB.scaledObject->GetTransform().localScale, frozen)
        << "the running step stopped at its next frame";
}

TEST_F(SequencerTest, SpaceKeyBeginsOnADesktopBuildOnly) {
    Build();
    Observe();
    E().App().SetPlatform(engine::RuntimePlatform::Android);
    E().GetInput().InjectKeyDown("Space");
    Frames(1);
    E().GetInput().InjectKeyUp("Space");
    // Twice the 0.5 s that ScaleA needs, so an accidental start would have left a completion time
    // by now.
    Seconds(1);
    EXPECT_TRUE(times.empty());
    // The same key press is repeated with nothing but the platform changed, so the different
    // outcome is due to the platform alone.
    E().App().SetPlatform(engine::RuntimePlatform::LinuxPlayer);
    E().GetInput().InjectKeyDown("Space");
    Frames(1);
    E().GetInput().InjectKeyUp("Space");
    Seconds(1);
    EXPECT_TRUE(times.count("ScaleA"));
}

}  // namespace
