/*
 * Checks coroutine routines that a component starts and the engine resumes frame by frame, and the
 * clock their waits depend on. A routine runs at once up to its first wait; the tests then step
 * frames and compare what it logged, and when, with its final state. Stopping a routine,
 * destroying its owner and throwing inside it are covered as ways to end early. The clock test
 * uses an engine of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/EngineFixture.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

class Host : public Component {};

class RoutineTest : public EngineFixture {
protected:
    // Routines belong to a component, so this empty one exists to own them. The initialiser can
    // call E() because the base fixture is constructed first.
    Host& host = E().CreateObject("Host").AddComponent<Host>();
    std::vector<std::string> log;
    // Frame number at which each mark was written.
    std::vector<std::int64_t> frames;
    void Mark(std::string what) {
        log.push_back(std::move(what));
        frames.push_back(E().GetTime().FrameCount());
    }
};

TEST_F(RoutineTest, RunsAtOnceUntilFirstWaitThenOncePerFrame) {
    auto r = [this]() -> Routine {
        Mark("a");
        co_await NextFrame{};
        Mark("b");
        co_await NextFrame{};
        Mark("c");
    };
    auto h = host.StartRoutine(r());
    // No frame has run yet: the first mark was written inside StartRoutine, which is why its frame
    // number below is 0.
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    Frames(1);
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(frames, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(h.State(), RoutineState::Finished);
}

TEST_F(RoutineTest, WaitsForGameTimeScaledAndRealTimeUnscaled) {
    E().GetTime().SetTargetFrameRate(10);  // 0.1 s frames
    // Each frame adds 0.1 s of real time but 0.05 s of game time, so one game second takes 20
    // frames, or 2 real seconds.
    E().GetTime().SetTimeScale(0.5);
    double gameDone = -1, realDone = -1;
    // Coroutine lambdas keep their captures in the closure: it must outlive the routine.
    auto game = [&]() -> Routine {
        co_await WaitSeconds{1.0};
        gameDone = E().GetTime().RealtimeSinceStartup();
    };
    auto real = [&]() -> Routine {
        co_await WaitRealtime{1.0};
        realDone = E().GetTime().RealtimeSinceStartup();
    };
    host.StartRoutine(game());
    host.StartRoutine(real());
    Seconds(3.0);
    EXPECT_NEAR(realDone, 1.0, 1e-6);
    EXPECT_NEAR(gameDone, 2.0, 1e-6);  // game time runs at half speed
}

TEST_F(RoutineTest, EndOfFrameWaitResumesAfterLateUpdateInSameFrame) {
    std::int64_t resumedFrame = -1;
    bool lateSeen = false;
    struct Late : Component {
        bool* seen;
        explicit Late(bool* s) : seen(s) {}
        void OnLateUpdate() override { *seen = true; }
    };
    E().CreateObject("L").AddComponent<Late>(&lateSeen);
    Frames(1);
    auto r = [&]() -> Routine {
        // The routine starts after frame 1, so this wait ends in frame 2. The flag is cleared
        // there, before late update sets it again, and the end-of-frame wait resumes still within
        // frame 2.
        co_await NextFrame{};
        lateSeen = false;
        co_await EndOfFrame{};
        EXPECT_TRUE(lateSeen);
        resumedFrame = E().GetTime().FrameCount();
    };
    host.StartRoutine(r());
    Frames(1);
    // Also proves that the check inside the routine was reached; if it never resumed, this would
    // still be -1.
    EXPECT_EQ(resumedFrame, 2);
}

TEST_F(RoutineTest, ConditionAndChildRoutines) {
    bool flag = false;
    auto child = [&]() -> Routine {
        Mark("child-start");
        co_await WaitUntil{[&] { return flag; }};
        Mark("child-end");
    };
    auto parent = [&]() -> Routine {
        co_await child();
        Mark("parent-after-child");
        co_await WaitWhile{[&] { return flag; }};
        Mark("parent-end");
    };
    host.StartRoutine(parent());
    Frames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"child-start"}));
    flag = true;
    Frames(1);
    // The child's end and the parent's next step fall in the same frame: awaiting a child costs no
    // extra frame. The parent then waits for as long as the flag stays true.
    EXPECT_EQ(log, (std::vector<std::string>{"child-start", "child-end", "parent-after-child"}));
    Frames(2);
    EXPECT_EQ(log.size(), 3u);
    flag = false;
    Frames(1);
    EXPECT_EQ(log.back(), "parent-end");
}

TEST_F(RoutineTest, StoppingOrDestroyingOwnerEndsRoutine) {
    int ticks = 0;
    auto forever = [&]() -> Routine {
        for (;;) {
            ++ticks;
            co_await NextFrame{};
        }
    };
    auto h = host.StartRoutine(forever());
    Frames(2);
    h.Stop();
    Frames(2);
    // One tick comes from the start and two from the frames before Stop; the two frames after it
    // add none.
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(h.State(), RoutineState::Stopped);

    auto h2 = host.StartRoutine(forever());
    E().Destroy(&host.Owner());
    Frames(2);
    EXPECT_FALSE(h2.IsRunning());
    // The count covers the stopped routine as well, so neither it nor the one whose owner died is
    // still kept.
    EXPECT_EQ(E().Routines().Count(), 0u);
}

TEST_F(RoutineTest, ExceptionFailsRoutineAndReachesAwaitingParent) {
    // Captures nothing, so it can be called twice below to make two independent routines.
    auto bad = []() -> Routine {
        co_await NextFrame{};
        throw std::runtime_error("child broke");
    };
    std::string caught;
    auto catcher = [&]() -> Routine {
        try {
            co_await bad();
        } catch (const std::exception& e) {
            caught = e.what();
        }
    };
    auto parent = host.StartRoutine(catcher());
    auto lone = host.StartRoutine(bad());
    Frames(2);
    EXPECT_EQ(caught, "child broke");
    // The parent caught the child's exception, so it ends normally. The lone routine has nobody
    // awaiting it, so its error is stored and logged instead.
    EXPECT_EQ(parent.State(), RoutineState::Finished);
    EXPECT_EQ(lone.State(), RoutineState::Failed);
    EXPECT_EQ(lone.Error(), "child broke");
    EXPECT_TRUE(LogHas(LogLevel::Error, "child broke"));
}

TEST(ClockTest, GameTimeReadsZeroBeforeFirstFrameAndTracksScaledFrames) {
    EngineOptions o;
    o.echoLogToStderr = false;
    o.persistentDataPath = std::filesystem::temp_directory_path() / "zoofold-clock";
    Engine e(o);
    auto& t = e.GetTime();
    // Moves the clock by hand, so the first frame sees a gap of 5 seconds.
    e.GetVirtualClock()->Advance(5.0);  // time before the first frame is not game time...
    EXPECT_EQ(t.GameTime(), 0.0);
    EXPECT_EQ(t.FrameCount(), 0);
    EXPECT_DOUBLE_EQ(t.RealtimeSinceStartup(), 5.0);  // ...but it is real time
    e.RunFrame();
    EXPECT_DOUBLE_EQ(t.UnscaledDeltaTime(), t.MaximumDeltaTime());  // a stall is cut
    t.SetTargetFrameRate(50);
    t.SetTimeScale(2.0);
    const double before = t.GameTime();
    e.StepFrames(10);
    // Ten frames of 1/50 s at double speed give 10 * 0.02 * 2 = 0.4 s of game time. The frame
    // before them makes the frame count 11.
    EXPECT_NEAR(t.GameTime() - before, 0.4, 1e-9);
    EXPECT_NEAR(t.DeltaTime(), 0.04, 1e-12);
    EXPECT_NEAR(t.UnscaledDeltaTime(), 0.02, 1e-12);
    EXPECT_EQ(t.FrameCount(), 11);
    t.SetTargetFrameRate(0);
    // A rate of 0 cannot give a frame length, so it reads back as 60.
    EXPECT_EQ(t.TargetFrameRate(), 60);
}

}  // namespace
