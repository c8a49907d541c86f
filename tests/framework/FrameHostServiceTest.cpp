// The frame host service: its persistent host object, the notifications it forwards, the pump
// after the frame notification, routines with completion callbacks, and timers with their
// progress rule and cancellation.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "framework/threading/FrameHostService.h"
#include "framework/threading/ThreadUtility.h"
#include "tests/support/EngineFixture.h"

namespace {

using tessary::FrameHostComponent;
using tessary::FrameHostService;
using tessary::ThreadUtility;
using tessary::TimerToken;

// Runs a FrameHostService on an engine with a virtual clock, so that each test decides how many
// frames pass and how long they last. Initialize creates the host object, and notifications,
// routines and timers work only while it exists; without it they are refused with empty tokens or
// invalid handles. Handlers and routines write to a journal or a counter owned by the test, and
// the order of the entries is what gets compared. The thread running the test must be recorded as
// the main thread before the service is made, because making it already runs the pump.
constexpr const char* CancelWarning = "Could not find delegate. Impossible to cancel invokation.";

// Joins before returning, so the body may capture locals by reference, and whatever it queued is
// in the queue when the caller goes on.
template <class F>
void OnOtherThread(F&& body) {
    std::thread thread(std::forward<F>(body));
    thread.join();
}

// Records what reaches it, in order.
struct Journal {
    std::vector<std::string> entries;
    void Add(std::string entry) { entries.push_back(std::move(entry)); }
};

class FrameHostServiceTest : public testing_support::EngineFixture {
  protected:
    // The name the service contract's warnings give the service: its class's full name.
    static std::string ServiceName() { return FrameHostService::FullName; }
    // The main thread is recorded before the service is constructed. The raised limit on the frame
    // time lets the timer tests use frames as long as three seconds without having them cut short.
    void SetUp() override {
        EngineFixture::SetUp();
        ThreadUtility::SetMainThreadId();
        service = std::make_unique<FrameHostService>();
        service->Initialize();
        E().GetTime().SetMaximumDeltaTime(10.0);
    }
    void TearDown() override {
        // The service goes first, while the engine that holds its host object still exists.
        service.reset();
        EngineFixture::TearDown();
    }
    // One frame that lasts `seconds` of real time.
    void Frame(double seconds) {
        // The clock moves before the frame runs, so this very frame sees `seconds` as its frame
        // time.
        E().GetVirtualClock()->Advance(seconds);
        E().RunFrame();
    }
    [[nodiscard]] int CancelWarnings() {
        int count = 0;
        for (const auto& entry : Log().Entries())
            if (entry.level == engine::LogLevel::Warning && entry.message == CancelWarning) ++count;
        return count;
    }

    std::unique_ptr<FrameHostService> service;
};

TEST_F(FrameHostServiceTest, RefusesASecondStartAndAStopWhileStopped) {
    const std::size_t objects = E().Objects().size();
    service->Initialize();
    EXPECT_EQ(E().Objects().size(), objects) << "no second host object";
    // Exactly one warning in total, so the first start in SetUp logged none.
    EXPECT_EQ(Log().Count(engine::LogLevel::Warning), 1u);
    EXPECT_TRUE(LogHas(
        engine::LogLevel::Warning,
        "Cannot initialize service of type '" + ServiceName() + "'. It's already initialized."));
    service->Deinitialize();
    EXPECT_FALSE(service->IsInitialized());
    service->Deinitialize();
    // The first stop is silent and only the second adds a warning, which makes two with the
    // refused start.
    EXPECT_EQ(Log().Count(engine::LogLevel::Warning), 2u);
    EXPECT_TRUE(LogHas(engine::LogLevel::Warning, "Cannot deinitialize service of type '" +
                                                      ServiceName() + "'. It is not initialized."));
}

TEST_F(FrameHostServiceTest, MakingTheServiceRunsThePumpOnce) {
    // Drops the fixture's service and starts over, so that nothing has pumped yet when the
    // callback is queued.
    service.reset();
    Restart();
    ThreadUtility::SetMainThreadId();
    bool ran = false;
    OnOtherThread([&] { ThreadUtility::ExecuteOnMainThread([&] { ran = true; }); });
    // Construction alone has to run the queued callback: there is no Initialize call and no frame
    // here.
    FrameHostService fresh;
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ThreadUtility::WasDispatched());
    // Once a pump has run, handing work to the main thread must not warn that a dispatcher is
    // lacking.
    ThreadUtility::ExecuteOnMainThread([] {});
    EXPECT_FALSE(LogHas(engine::LogLevel::Warning, ThreadUtility::DispatcherWarning));
}

TEST_F(FrameHostServiceTest, TheHostObjectSurvivesScreenLoadsUntilDeinitialize) {
    ASSERT_TRUE(service->IsInitialized());
    FrameHostComponent* host = service->HostComponent();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Owner().Name(), FrameHostService::HostObjectName);
    E().RegisterScreen("Main", [](engine::Engine& e) { e.CreateObject("Camera"); });
    E().RegisterScreen("Merge", [](engine::Engine&) {});
    ASSERT_TRUE(E().LoadScreen("Main"));
    ASSERT_TRUE(E().LoadScreen("Merge"));
    Frames(1);
    EXPECT_EQ(service->HostComponent(), host);
    // The camera is gone, so the second load really replaced the first screen, and the host
    // survived an actual replacement.
    EXPECT_EQ(E().FindObject("Camera"), nullptr);

    // Taken before the stop, because a handle can still be asked about the object when the raw
    // pointer may no longer be used.
    engine::Handle<FrameHostComponent> handle(host);
    service->Deinitialize();
    EXPECT_FALSE(service->IsInitialized());
    EXPECT_EQ(service->HostComponent(), nullptr);
    // The service forgets its host at once, but the object itself is checked only after a frame
    // has passed.
    Frames(1);
    EXPECT_FALSE(handle.Exists());
    EXPECT_FALSE(service->StartRoutine([]() -> engine::Routine { co_return; }()).Valid());
    EXPECT_FALSE(service->InvokeAfter([] {}, 0));
}

TEST_F(FrameHostServiceTest, QueuedCallbacksRunRightAfterTheFrameNotification) {
    Journal journal;
    (void)service->Frame().Add([&] {
        journal.Add("frame");
        // Queued while the host's update runs, before its pump: runs in this frame.
        OnOtherThread(
            [&] { ThreadUtility::ExecuteOnMainThread([&] { journal.Add("queued in frame"); }); });
    });
    (void)service->LateFrame().Add([&] { journal.Add("late"); });
    // Queued before the frame begins, yet it runs after the "frame" entry: the host notifies first
    // and pumps afterwards. Within the pump the callbacks keep their queueing order.
    OnOtherThread(
        [&] { ThreadUtility::ExecuteOnMainThread([&] { journal.Add("queued before"); }); });
    Frames(1);
    EXPECT_EQ(journal.entries,
              (std::vector<std::string>{"frame", "queued before", "queued in frame", "late"}));
}

// A component of the game whose update must precede the host's late notification.
class Updater : public engine::Component {
  public:
    explicit Updater(Journal& journal) : journal_(journal) {}

  protected:
    void OnUpdate() override { journal_.Add("component update"); }

  private:
    Journal& journal_;
};

TEST_F(FrameHostServiceTest, NotificationsReachTheirHandlersWithTheirArguments) {
    Journal journal;
    E().CreateObject("Game").AddComponent<Updater>(journal);
    (void)service->Frame().Add([&] { journal.Add("frame"); });
    (void)service->LateFrame().Add([&] { journal.Add("late frame"); });
    (void)service->ApplicationPause().Add(
        [&](bool p) { journal.Add(p ? "pause on" : "pause off"); });
    (void)service->ApplicationFocus().Add(
        [&](bool f) { journal.Add(f ? "focus on" : "focus off"); });
    (void)service->ApplicationQuit().Add([&] { journal.Add("quit"); });
    (void)service->Disable().Add([&] { journal.Add("disable"); });

    Frames(1);
    E().SetPaused(true);
    E().SetPaused(false);
    E().SetFocus(false);
    E().SetFocus(true);
    // Shut down here and not left to TearDown, so that the quit and disable notifications arrive
    // while the local journal their handlers refer to is still alive.
    E().Shutdown();
    // The host was added before the game's component, so it updates first.
    EXPECT_EQ(journal.entries,
              (std::vector<std::string>{"frame", "component update", "late frame", "pause on",
                                        "pause off", "focus off", "focus on", "quit", "disable"}));
}

struct Listener {
    int frames = 0;
    void OnFrame() { ++frames; }
};

TEST_F(FrameHostServiceTest, HandlersAreRemovedByTokenOrByObjectAndMethod) {
    int byToken = 0;
    Listener listener;
    // The token is the only way to name a lambda again, whereas the listener below can be removed
    // by its object and method.
    const auto token = service->Frame().Add([&] { ++byToken; });
    (void)service->Frame().Add(&listener, &Listener::OnFrame);
    Frames(1);
    EXPECT_TRUE(service->Frame().Remove(token));
    EXPECT_TRUE(service->Frame().Remove(&listener, &Listener::OnFrame));
    // A token is good for one removal; using it again reports false and changes nothing.
    EXPECT_FALSE(service->Frame().Remove(token));
    Frames(2);
    // Both counted the single frame before their removal and neither of the two after it.
    EXPECT_EQ(byToken, 1);
    EXPECT_EQ(listener.frames, 1);
}

TEST_F(FrameHostServiceTest, WithoutAHostHandlersAreNotAdded) {
    // Constructed but never initialized, so it has no host to carry handlers or routines.
    FrameHostService idle;
    int frames = 0;
    EXPECT_FALSE(idle.Frame().Add([&] { ++frames; }));
    Frames(1);
    EXPECT_EQ(frames, 0);
    EXPECT_FALSE(idle.StartRoutine([]() -> engine::Routine { co_return; }(), [] {}).Valid());
}

// ---- routines

engine::Routine Steps(Journal& journal, int count) {
    // Each pass writes a step and then waits for the next frame. A count of 2 gives "step 1" at
    // the start, "step 2" in the first frame and "last step" in the second. The journal is held by
    // reference and must outlive the routine.
    for (int i = 1; i <= count; ++i) {
        journal.Add("step " + std::to_string(i));
        co_await engine::NextFrame{};
    }
    journal.Add("last step");
}

TEST_F(FrameHostServiceTest, OnDoneRunsOnceRightAfterTheLastStep) {
    Journal journal;
    // The routine runs up to its first wait inside this call, so "step 1" is already written when
    // the handle is returned.
    const auto handle = service->StartRoutine(Steps(journal, 2), [&] { journal.Add("done"); });
    EXPECT_TRUE(handle.IsRunning());
    EXPECT_EQ(service->RunningRoutineCount(), 1u);
    Frames(1);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"step 1", "step 2"}));
    Frames(1);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"step 1", "step 2", "last step", "done"}));
    EXPECT_EQ(service->RunningRoutineCount(), 0u);
    EXPECT_FALSE(handle.IsRunning());
    // More frames must not call the completion callback again: the four entries stay four.
    Frames(3);
    EXPECT_EQ(journal.entries.size(), 4u);
}

TEST_F(FrameHostServiceTest, StoppingARoutineBeforeItEndsPreventsOnDone) {
    Journal journal;
    const auto handle = service->StartRoutine(Steps(journal, 3), [&] { journal.Add("done"); });
    Frames(1);
    // Stops the routine while it waits after "step 2", so neither its remaining steps nor the
    // callback may run.
    service->StopRoutine(handle);
    EXPECT_EQ(service->RunningRoutineCount(), 0u);
    Frames(4);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"step 1", "step 2"}));
    EXPECT_EQ(handle.State(), engine::RoutineState::Stopped);
}

TEST_F(FrameHostServiceTest, APlainRoutineRunsOnTheHostUntilStopped) {
    Journal journal;
    const auto handle = service->StartRoutine(Steps(journal, 5));
    EXPECT_EQ(service->RunningRoutineCount(), 0u) << "only routines with onDone are tracked";
    Frames(2);
    service->StopRoutine(handle);
    Frames(3);
    // One step came from the start call and one from each of the two frames before the stop.
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"step 1", "step 2", "step 3"}));
    EXPECT_EQ(handle.State(), engine::RoutineState::Stopped);
}

TEST_F(FrameHostServiceTest, ARoutineWithoutWaitsReportsBeforeStartRoutineReturns) {
    Journal journal;
    // With a count of 0 the loop is skipped and nothing waits, so both the routine and its
    // callback finish inside the call. The returned handle is already at its end.
    const auto handle = service->StartRoutine(Steps(journal, 0), [&] { journal.Add("done"); });
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"last step", "done"}));
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_EQ(service->RunningRoutineCount(), 0u);
}

engine::Routine FailsAfterOneFrame() {
    // The wait makes the error surface inside a frame and not inside StartRoutine.
    co_await engine::NextFrame{};
    throw std::runtime_error("broken step");
}

TEST_F(FrameHostServiceTest, AFailingRoutineNeverReportsDone) {
    bool done = false;
    const auto handle = service->StartRoutine(FailsAfterOneFrame(), [&] { done = true; });
    // The error does not escape from the frame. It is logged, the routine is dropped from the
    // count and its handle reads Failed.
    Frames(2);
    EXPECT_FALSE(done);
    EXPECT_EQ(service->RunningRoutineCount(), 0u);
    EXPECT_EQ(handle.State(), engine::RoutineState::Failed);
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "broken step"));
}

TEST_F(FrameHostServiceTest, DeinitializeEndsRoutinesAndTimers) {
    Journal journal;
    (void)service->StartRoutine(Steps(journal, 3), [&] { journal.Add("done"); });
    const TimerToken timer = service->InvokeAfter([&] { journal.Add("timer"); }, 0);
    // Only "step 1", written by the start call, may remain. The timer has time 0 and would have
    // fired in the first of the frames below.
    service->Deinitialize();
    Frames(5);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"step 1"}));
    EXPECT_FALSE(service->IsTimerPending(timer));
    EXPECT_EQ(service->RunningRoutineCount(), 0u);
}

// ---- timers

struct TimerCase {
    const char* name;
    double time;
    double timeScale;
    bool realtime;
    double deltaBeforeCall;      // the frame time current when the timer is set; 0: no frame yet
    std::vector<double> deltas;  // the frames after the call
    int firesAtFrame;            // 1-based among those frames
};

TEST_F(FrameHostServiceTest, TimersFollowTheProgressRule) {
    // Progress: delta / time once at the call, then once per frame; fires on the first frame that
    // begins with progress of at least 1.
    const std::vector<double> quarters(8, 0.25);
    // Time 1 with a frame time of 0.25 at the call starts at 0.25 and stands at 0.5, 0.75 and 1
    // after three frames, so it fires in the fourth. With 0.24 as the third frame it stands at
    // 0.99 then, and the fourth frame cannot fire yet, which leaves the fifth. At half speed a
    // frame of 0.5 counts as 0.25 in scaled time but in full in real time. An expected frame of -1
    // means that the timer never fires.
    const TimerCase cases[] = {
        {"zero time fires on the next frame", 0.0, 1.0, false, 0.25, quarters, 1},
        {"zero time before any frame", 0.0, 1.0, false, 0.0, quarters, 1},
        {"negative time fires on the next frame", -2.0, 1.0, false, 0.25, quarters, 1},
        {"the call's own frame time counts once", 1.0, 1.0, false, 0.25, quarters, 4},
        {"a longer frame at the call shortens the wait", 1.0, 1.0, false, 0.5, quarters, 3},
        {"no frame yet: the call adds nothing", 1.0, 1.0, false, 0.0, quarters, 5},
        {"reaching 1 fires one frame later", 1.0, 1.0, false, 0.25, {0.25, 0.25, 0.25, 0.25}, 4},
        {"just short of 1 waits another frame",
         1.0,
         1.0,
         false,
         0.25,
         {0.25, 0.25, 0.24, 0.25, 0.25},
         5},
        {"one long frame", 1.0, 1.0, false, 0.25, {3.0, 0.25}, 2},
        {"half a second of quarter frames", 0.5, 1.0, false, 0.25, {0.125, 0.125, 0.125}, 3},
        {"scaled time at half speed", 1.0, 0.5, false, 0.5, {0.5, 0.5, 0.5, 0.5, 0.5}, 4},
        {"real time ignores the scale", 1.0, 0.5, true, 0.5, {0.5, 0.5, 0.5}, 2},
        {"scaled time stands still at scale 0", 0.5, 0.0, false, 0.25, quarters, -1},
        {"real time runs at scale 0", 0.5, 0.0, true, 0.25, quarters, 2},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        // A new engine for each row is what makes "no frame yet" true, and the frame time limit
        // has to be raised again on it.
        Restart();
        ThreadUtility::SetMainThreadId();
        service = std::make_unique<FrameHostService>();
        service->Initialize();
        E().GetTime().SetMaximumDeltaTime(10.0);
        E().GetTime().SetTimeScale(c.timeScale);
        // The time scale is set before this frame, so the frame time that the timer sees at its
        // call is already scaled.
        if (c.deltaBeforeCall > 0) Frame(c.deltaBeforeCall);

        int fired = 0;
        // Keeps -1 when the timer never fires, the same value such rows expect.
        int firedAt = -1;
        int frame = 0;
        auto record = [&] {
            ++fired;
            firedAt = frame;
        };
        const TimerToken token = c.realtime ? service->InvokeAfterRealtime(record, c.time)
                                            : service->InvokeAfter(record, c.time);
        ASSERT_TRUE(token);
        EXPECT_TRUE(service->IsTimerPending(token));
        for (double delta : c.deltas) {
            // Counted before the frame runs, so the callback records a number that starts at 1, as
            // in the table.
            ++frame;
            Frame(delta);
        }
        EXPECT_EQ(firedAt, c.firesAtFrame);
        EXPECT_EQ(fired, c.firesAtFrame > 0 ? 1 : 0);
        // A timer is forgotten once it has fired, so only the one that never fires is still
        // pending.
        EXPECT_EQ(service->IsTimerPending(token), c.firesAtFrame < 0);
    }
}

TEST_F(FrameHostServiceTest, CancellingATimerPreventsItAndForgetsIt) {
    int fired = 0;
    const TimerToken token = service->InvokeAfter([&] { ++fired; }, 0);
    EXPECT_EQ(service->PendingTimerCount(), 1u);
    EXPECT_TRUE(service->CancelInvokeAfter(token));
    EXPECT_EQ(service->PendingTimerCount(), 0u);
    // Cancelling leaves no routine behind on the service either.
    EXPECT_EQ(service->RunningRoutineCount(), 0u);
    Frames(3);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(CancelWarnings(), 0);
    // The first cancel already removed the entry, so the same token now finds nothing and brings
    // the first warning.
    EXPECT_FALSE(service->CancelInvokeAfter(token));
    EXPECT_EQ(CancelWarnings(), 1);
}

TEST_F(FrameHostServiceTest, CancellingATimerThatIsGoneWarns) {
    int fired = 0;
    const TimerToken token = service->InvokeAfter([&] { ++fired; }, 0);
    Frames(1);
    EXPECT_EQ(fired, 1);
    // All three tokens must be handled alike, each giving false and exactly one more warning.
    const struct {
        const char* name;
        TimerToken token;
    } gone[] = {
        {"already fired", token}, {"never set", TimerToken{987654}}, {"empty", TimerToken{}}};
    for (const auto& g : gone) {
        SCOPED_TRACE(g.name);
        const int before = CancelWarnings();
        EXPECT_FALSE(service->CancelInvokeAfter(g.token));
        EXPECT_EQ(CancelWarnings(), before + 1);
    }
    EXPECT_FALSE(service->InvokeAfter(std::function<void()>(), 1.0))
        << "an empty callback sets nothing";
}

TEST_F(FrameHostServiceTest, ATimerCancellingItselfWhileFiringFindsNothing) {
    // Declared ahead of the call so that the callback can refer to it. The callback first runs in
    // a later frame, when the token has been assigned.
    TimerToken token;
    int fired = 0;
    token = service->InvokeAfter(
        [&] {
            ++fired;
            // The timer is taken off the list before its callback runs, so cancelling from inside
            // is a miss that warns and does no harm to the firing.
            EXPECT_FALSE(service->CancelInvokeAfter(token));
        },
        0);
    Frames(1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(CancelWarnings(), 1);
}

struct Refresher {
    int refreshes = 0;
    void Refresh() { ++refreshes; }
};

TEST_F(FrameHostServiceTest, MemberTimersCancelTheOneSetLast) {
    Refresher refresher;
    (void)service->InvokeAfter(&refresher, &Refresher::Refresh, 0.25);
    (void)service->InvokeAfter(&refresher, &Refresher::Refresh, 0.5);
    // Both timers share one object and method, so the pair does not tell them apart. One call
    // removes one timer and leaves the other to fire, hence the single refresh.
    EXPECT_TRUE(service->CancelInvokeAfter(&refresher, &Refresher::Refresh));
    Frames(60);
    EXPECT_EQ(refresher.refreshes, 1);
    // One timer was cancelled and the other has fired, so nothing is left under this pair and the
    // miss is logged.
    EXPECT_FALSE(service->CancelInvokeAfter(&refresher, &Refresher::Refresh));
    EXPECT_EQ(CancelWarnings(), 1);
}

}  // namespace
