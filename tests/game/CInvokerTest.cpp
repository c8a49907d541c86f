/*
 * Pins down when delayed calls run, repeat, get cancelled and fail, by stepping the engine frame
 * by frame on a virtual clock. A scheduled call is first pending, becomes active in the
 * scheduler's next pass and runs in the pass where it is due. Timer lookups and cancelling see
 * active calls only, which is why many tests step one frame between scheduling and checking.
 * Driver schedules from inside a component's update or late update, where the order of components
 * could otherwise matter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/scheduler/CInvoker.h"
#include "tests/game/GameFixture.h"

using game_test::GameFixture;
using zoofold::CInvoker;

namespace {

// Runs a test's code in its own update or late update.
class Driver : public engine::Component {
  public:
    // Either function may be left empty and is then skipped.
    std::function<void()> onUpdate;
    std::function<void()> onLateUpdate;

  protected:
    void OnUpdate() override {
        if (onUpdate) onUpdate();
    }
    void OnLateUpdate() override {
        if (onLateUpdate) onLateUpdate();
    }
};

class CInvokerTest : public GameFixture {
  protected:
    [[nodiscard]] std::int64_t Frame() { return E().GetTime().FrameCount(); }
    [[nodiscard]] double Real() { return E().GetTime().RealtimeSinceStartup(); }
    Driver& MakeDriver() { return E().CreateObject("Driver").AddComponent<Driver>(); }
    // Advances real time by `seconds` at once and runs one frame.
    void JumpAndFrame(double seconds) {
        // The clock moves without any frames, so everything that came due in the gap falls into
        // the single pass that follows.
        E().GetVirtualClock()->Advance(seconds);
        E().RunFrame();
    }
};

TEST_F(CInvokerTest, ZeroDelayRunsInTheNextFrameWhereverItWasScheduled) {
    struct Case {
        const char* where;
        bool invokerExists;
        bool lateUpdate;
        bool driverFirst;  // the scheduling component is older than the scheduler
    };
    for (const Case c : {Case{"update, scheduler made by the call", false, false, false},
                         Case{"update, scheduler running", true, false, false},
                         Case{"update of an older component", true, false, true},
                         Case{"late update", true, true, false}}) {
        // Each case needs a fresh engine, or the scheduler made by the case before would still be
        // there.
        Restart();
        // Creation order sets which component is older. The driver is made here to be older than
        // the scheduler, or further down to be younger.
        Driver* first = c.driverFirst ? &MakeDriver() : nullptr;
        if (c.invokerExists) {
            (void)CInvoker::Instance();
            Frames(2);
        }
        Driver& driver = first ? *first : MakeDriver();
        Frames(1);
        std::int64_t scheduledIn = -1;
        std::int64_t ranIn = -1;
        auto schedule = [&] {
            // The driver calls this in every frame, but only the first call schedules, so the
            // recorded frame stays fixed.
            if (scheduledIn >= 0) return;
            scheduledIn = Frame();
            CInvoker::InvokeDelayed([&] { ranIn = Frame(); }, 0);
        };
        (c.lateUpdate ? driver.onLateUpdate : driver.onUpdate) = schedule;
        Frames(1);
        // If scheduled in frame N, the call must not run in N, even when the scheduler's turn
        // comes after the driver's. It runs in N + 1.
        EXPECT_EQ(ranIn, -1) << c.where;
        Frames(1);
        EXPECT_EQ(ranIn, scheduledIn + 1) << c.where;
    }
}

TEST_F(CInvokerTest, RepeatingCallsComeDelayApartAndTheTimerLastsUntilTheLastCall) {
    Frames(1);
    std::vector<double> calls;
    const double start = Real();
    CInvoker::InvokeDelayedRepeating([&] { calls.push_back(Real() - start); }, 1.0, 3, "tick");
    EXPECT_FALSE(CInvoker::HasTimer("tick")) << "pending until the next pass";
    Frames(1);
    EXPECT_TRUE(CInvoker::HasTimer("tick"));
    // The limit of 10 s ends the loop if the calls stop coming.
    while (calls.size() < 3 && Real() - start < 10) {
        Frames(1);
        // The frame of the third call is left out, because the timer is already gone when that
        // pass ends.
        if (calls.size() < 3) {
            EXPECT_TRUE(CInvoker::HasTimer("tick")) << "after call " << calls.size();
        }
    }
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FALSE(CInvoker::HasTimer("tick")) << "dropped in the pass of the third call";
    const double frame = 1.0 / 60.0;
    // Calls are expected at 1, 2 and 3 s. They can run only on a frame, hence a tolerance of two
    // frames, about 0.033 s.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(calls[static_cast<std::size_t>(i)], i + 1.0, 2 * frame) << i;
    Seconds(3);
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(CInvokerTest, CancelAllStopsOnlyCallsThatAreAlreadyActive) {
    Frames(1);
    int active = 0;
    int sameFrame = 0;
    CInvoker::InvokeDelayed([&] { ++active; }, 0.5);
    Frames(1);  // now active
    CInvoker::InvokeDelayed([&] { ++sameFrame; }, 0.5);
    // Code that must stop a call it has just scheduled has to let a frame pass first.
    CInvoker::CancelAll();
    Seconds(1);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(sameFrame, 1) << "scheduled in the frame of CancelAll: still pending, not cancelled";
}

TEST_F(CInvokerTest, CancelInvokeCancelsEveryActiveItemWithTheId) {
    Frames(1);
    int calls = 0;
    CInvoker::InvokeDelayed([&] { ++calls; }, 0.5, "same");
    CInvoker::InvokeDelayed([&] { ++calls; }, 0.5, "same");
    // Adding 100 shows which calls ran: 100 means this one alone, 102 would mean all three.
    CInvoker::InvokeDelayed([&] { calls += 100; }, 0.5, "other");
    EXPECT_FALSE(CInvoker::CancelInvoke("same")) << "not active yet";
    Frames(1);
    EXPECT_TRUE(CInvoker::CancelInvoke("same"));
    EXPECT_TRUE(CInvoker::HasTimer("same")) << "a cancelled item stays until its due pass";
    Seconds(1);
    EXPECT_EQ(calls, 100);
    EXPECT_FALSE(CInvoker::HasTimer("same"));
    EXPECT_FALSE(CInvoker::CancelInvoke("same"));
}

TEST_F(CInvokerTest, ACallbackThatAddsTwoRepetitionsToItselfIsCalledTwiceMore) {
    Frames(1);
    int calls = 0;
    CInvoker::InvokeDelayedRepeating(
        [&] {
            // Repetitions added during the last planned call still count, so the item must not be
            // dropped before its callback returns: 1 + 2 = 3 calls.
            if (++calls == 1) CInvoker::AddRepetitions("self", 2);
        },
        0.25, 1, "self");
    Seconds(3);
    EXPECT_EQ(calls, 3);
}

TEST_F(CInvokerTest, DueCallsRunInActivationOrderNotDueOrder) {
    Frames(1);
    std::vector<std::string> order;
    CInvoker::InvokeDelayed([&] { order.push_back("first scheduled, due later"); }, 1.0);
    Frames(1);
    CInvoker::InvokeDelayed([&] { order.push_back("second scheduled, due earlier"); }, 0.1);
    Frames(1);
    // Makes sure neither call has run yet, as the order would otherwise be settled by time alone.
    ASSERT_TRUE(order.empty());
    // The jump passes both due times, about 1.0 s and 0.1 s after scheduling. Sorting by due time
    // would reverse the expected order.
    JumpAndFrame(5.0);  // both due in one pass
    EXPECT_EQ(order, (std::vector<std::string>{"first scheduled, due later",
                                               "second scheduled, due earlier"}));
}

TEST_F(CInvokerTest, BeforeTheFirstFrameDelaysCountFromApplicationStart) {
    E().GetVirtualClock()->Advance(0.7);  // start-up took a while; no frame yet
    double ranAt = -1;
    CInvoker::InvokeDelayed([&] { ranAt = Real(); }, 1.0);
    Seconds(2);
    // Counting from the moment of scheduling would give 1.7 s, far outside the tolerance.
    EXPECT_NEAR(ranAt, 1.0, 1.0 / 30) << "due at 1 s after start, not 1 s after scheduling";

    double laterRanAt = -1;
    const double scheduledAt = Real();
    CInvoker::InvokeDelayed([&] { laterRanAt = Real(); }, 1.0);
    Seconds(2);
    EXPECT_NEAR(laterRanAt - scheduledAt, 1.0, 1.0 / 30);
}

TEST_F(CInvokerTest, CancelableCallsHaveFreshGuidHandles) {
    Frames(1);
    int calls = 0;
    const auto handle = CInvoker::InvokeDelayedCancelable([&] { ++calls; }, 0.5, 2);
    const auto other = CInvoker::InvokeDelayedCancelable([] {}, 0.5, 1);
    EXPECT_TRUE(std::regex_match(
        handle.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << handle.id;
    EXPECT_NE(handle.id, other.id);
    EXPECT_FALSE(handle.IsValid());
    Frames(1);
    EXPECT_TRUE(handle.IsValid());
    // Makes three planned calls, due near 0.5, 1.0 and 1.5 s. After 0.6 s one has run, so Cancel
    // still has two to stop.
    handle.AddRepetitions(1);
    Seconds(0.6);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(handle.Cancel());
    Seconds(2);
    EXPECT_EQ(calls, 1);
    // The cancelled item goes in the pass where it was next due, near 1.0 s, well within the 2 s
    // stepped.
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(CInvokerTest, AMissingFunctionIsNotCalledButStillCountedDown) {
    Frames(1);
    // With no delay, each frame counts one repetition down: 2 to 1 in the first, and 1 to 0 in the
    // second, where the timer goes.
    CInvoker::InvokeDelayedRepeating(nullptr, 0, 2, "empty");
    Frames(1);
    EXPECT_TRUE(CInvoker::HasTimer("empty"));
    Frames(1);
    EXPECT_FALSE(CInvoker::HasTimer("empty"));
    EXPECT_EQ(Log().Count(engine::LogLevel::Error), 0u);
}

TEST_F(CInvokerTest, RunsOnRealTimeAcrossScreenLoads) {
    E().RegisterScreen("One", [](engine::Engine& e) { e.CreateObject("OneRoot"); });
    E().RegisterScreen("Two", [](engine::Engine& e) { e.CreateObject("TwoRoot"); });
    E().LoadScreen("One");
    Frames(1);
    int calls = 0;
    CInvoker::InvokeDelayed([&] { ++calls; }, 1.0);
    Frames(1);
    EXPECT_EQ(CInvoker::Instance().Owner().Name(), "_WexleyInvoker");
    EXPECT_TRUE(CInvoker::Instance().Owner().KeptAcrossLoads());
    E().LoadScreen("Two");
    E().GetTime().SetTimeScale(0);  // the game clock stops; real time does not
    Seconds(1.1);
    EXPECT_EQ(calls, 1);
    // The time scale is 0 here, so a delta taken from the game clock would be 0 rather than one
    // frame.
    EXPECT_NEAR(CInvoker::RealDeltaTime(), 1.0 / 60.0, 1e-9);
}

TEST_F(CInvokerTest, AFailingCallIsLoggedAndDoesNotStopThePass) {
    Frames(1);
    int failures = 0;
    int after = 0;
    CInvoker::InvokeDelayed(
        [&] {
            ++failures;
            throw std::runtime_error("boom");
        },
        0);
    // Scheduled after the failing call and due in the same pass, so it runs only if the exception
    // is caught for each call separately.
    CInvoker::InvokeDelayed([&] { ++after; }, 0);
    // More frames than the calls need, so a failed call that was kept and tried again would show
    // in the count.
    Frames(3);
    EXPECT_EQ(failures, 1) << "counted down like any other call";
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "boom"));
}

}  // namespace
