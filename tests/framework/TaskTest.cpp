// The task type: where coroutines resume, how errors and cancellation travel through awaits,
// sources completed from other threads, fire-and-forget, and what happens to tasks whose
// resumption is dropped with the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/threading/Task.h"
#include "framework/threading/ThreadUtility.h"
#include "tests/support/EngineFixture.h"

namespace {

using tessary::CancellationSource;
using tessary::CancellationToken;
using tessary::Forget;
using tessary::Task;
using tessary::TaskCancelled;
using tessary::TaskSource;
using tessary::TaskStatus;
using tessary::ThreadUtility;
using tessary::WithCancellation;
using ThreadId = ThreadUtility::ThreadId;

// Runs the body on a new thread and joins it before returning, so the work happens off the main
// thread but not concurrently with the test. By-reference captures stay valid, and what the body
// wrote can be read without locks afterwards. An exception that escapes the body would terminate
// the process.
template <class F>
void OnOtherThread(F&& body) {
    std::thread thread(std::forward<F>(body));
    thread.join();
}

class TaskTest : public testing_support::EngineFixture {
  protected:
    // The base fixture is set up first, then the thread running the test is made the main thread,
    // because the tests compare recorded thread IDs with it. The pump runs callbacks that already
    // wait, so they cannot mix with those of the test.
    void SetUp() override {
        EngineFixture::SetUp();
        ThreadUtility::SetMainThreadId();
        Pump();
    }
    // Resumptions queued for the main thread wait for this call, so a test can check the state
    // just before and just after them.
    static void Pump() { ThreadUtility::InvokeAwaitingCallbacks(); }
    static ThreadId Main() { return ThreadUtility::MainThreadId(); }
};

// Notes the thread only after the await, so the vector gains one entry per resumption and stays
// empty while the task is suspended. The frame keeps a reference to the vector, which therefore
// has to outlive the task.
Task<int> Doubled(Task<int> inner, std::vector<ThreadId>& resumedOn) {
    const int value = co_await inner;
    resumedOn.push_back(ThreadUtility::CurrentThreadId());
    co_return value * 2;
}

TEST_F(TaskTest, ResumesOnTheMainThreadAtThePumpAfterWorkCompletedElsewhere) {
    TaskSource<int> source;
    std::vector<ThreadId> resumedOn;
    // The body runs here up to its await and suspends on the main thread. That is what later sends
    // the resumption to the pump, whichever thread sets the result.
    Task<int> task = Doubled(source.GetTask(), resumedOn);
    EXPECT_EQ(task.Status(), TaskStatus::Running);
    OnOtherThread([&] { source.SetResult(21); });
    EXPECT_FALSE(task.IsCompleted()) << "waits for the pump";
    EXPECT_TRUE(resumedOn.empty());
    Pump();
    ASSERT_TRUE(task.IsSucceeded());
    EXPECT_EQ(task.Result(), 42);
    EXPECT_EQ(resumedOn, std::vector<ThreadId>{Main()});
}

TEST_F(TaskTest, WorkCompletedOnTheMainThreadResumesAtOnce) {
    TaskSource<int> source;
    std::vector<ThreadId> resumedOn;
    Task<int> task = Doubled(source.GetTask(), resumedOn);
    // The coroutine was suspended on the main thread and is completed there too, so it runs to its
    // end inside this call: 5 * 2 = 10 can be read with no pump.
    source.SetResult(5);
    ASSERT_TRUE(task.IsSucceeded());
    EXPECT_EQ(task.Result(), 10);
    Task<int> ready = Doubled(Task<int>::FromResult(4), resumedOn);
    EXPECT_EQ(ready.Result(), 8) << "a completed task does not suspend";
    EXPECT_EQ(resumedOn, (std::vector<ThreadId>{Main(), Main()}));
}

TEST_F(TaskTest, StartedOnAnotherThreadItResumesOnTheThreadThatCompletesTheWork) {
    TaskSource<int> source;
    std::vector<ThreadId> resumedOn;
    Task<int> task;
    // The coroutine suspends on a worker that has ended by the next line, so there is no thread of
    // origin to return to. It continues inside SetResult on the second worker, and the result 1 *
    // 2 = 2 is there without a pump.
    OnOtherThread([&] { task = Doubled(source.GetTask(), resumedOn); });
    ThreadId completer = 0;
    OnOtherThread([&] {
        completer = ThreadUtility::CurrentThreadId();
        source.SetResult(1);
    });
    EXPECT_EQ(task.Result(), 2);
    EXPECT_EQ(resumedOn, std::vector<ThreadId>{completer});
}

// Innermost of three nested coroutines. A level records its thread after its last await, so one
// Level2 call adds two entries (this one and its own), and a whole Level1 run adds 2 + 2 + 1 = 5.
Task<std::string> Level3(Task<int> work, std::vector<ThreadId>& seen) {
    const int value = co_await work;
    seen.push_back(ThreadUtility::CurrentThreadId());
    co_return std::to_string(value);
}
Task<std::string> Level2(Task<int> work, std::vector<ThreadId>& seen) {
    std::string text = co_await Level3(std::move(work), seen);
    seen.push_back(ThreadUtility::CurrentThreadId());
    co_return "[" + text + "]";
}
// The second task waits in the frame until the first chain has returned, so the two chains run one
// after the other, even if the second result arrives early.
Task<std::size_t> Level1(Task<int> first, Task<int> second, std::vector<ThreadId>& seen) {
    std::string a = co_await Level2(std::move(first), seen);
    std::string b = co_await Level2(std::move(second), seen);
    seen.push_back(ThreadUtility::CurrentThreadId());
    co_return (a + b).size();
}

TEST_F(TaskTest, NestedAwaitsEachResumeOnTheMainThread) {
    TaskSource<int> first;
    TaskSource<int> second;
    std::vector<ThreadId> seen;
    Task<std::size_t> task = Level1(first.GetTask(), second.GetTask(), seen);
    OnOtherThread([&] { first.SetResult(123); });
    // One pump carries the first chain through Level3 and Level2 and on into the second chain,
    // which suspends at its own work.
    Pump();
    EXPECT_EQ(seen.size(), 2u) << "the first chain has finished, the second waits";
    EXPECT_FALSE(task.IsCompleted());
    OnOtherThread([&] { second.SetResult(45); });
    EXPECT_EQ(seen.size(), 2u);
    Pump();
    ASSERT_TRUE(task.IsSucceeded());
    // "[123]" has 5 characters and "[45]" has 4, so the result is 9.
    EXPECT_EQ(task.Result(), std::string("[123][45]").size());
    EXPECT_EQ(seen, std::vector<ThreadId>(5, Main()));
}

Task<int> Throws() {
    throw std::out_of_range("index 9");
    // Not reached, but a co_return is what makes this function a coroutine. Without it the
    // exception would go straight to the caller instead of being stored in the task.
    co_return 0;
}
Task<int> Forwards(Task<int> inner) {
    co_return co_await inner;
}
// Catches only std::out_of_range, so an exception that lost its type on the way would leave this
// task faulted rather than reach the returned text.
Task<std::string> Catches(Task<int> inner) {
    try {
        co_await inner;
    } catch (const std::out_of_range& e) {
        co_return std::string("caught ") + e.what();
    }
    co_return "nothing thrown";
}

TEST_F(TaskTest, ExceptionsTravelThroughAwaitsWithTheirType) {
    // The call itself does not throw. The body never suspends, so the task is already faulted
    // here, and Result rethrows the stored exception.
    Task<int> thrown = Throws();
    EXPECT_TRUE(thrown.IsFaulted());
    EXPECT_THROW((void)thrown.Result(), std::out_of_range);

    Task<int> forwarded = Forwards(Forwards(Throws()));
    EXPECT_TRUE(forwarded.IsFaulted());
    EXPECT_THROW((void)forwarded.Result(), std::out_of_range);

    TaskSource<int> source;
    Task<std::string> caught = Catches(Forwards(source.GetTask()));
    // The exception is stored on the worker, but both waiting coroutines were suspended on the
    // main thread. The pump resumes Forwards, whose rethrow then reaches the catch block in
    // Catches.
    OnOtherThread([&] { source.SetException(std::make_exception_ptr(std::out_of_range("late"))); });
    Pump();
    ASSERT_TRUE(caught.IsSucceeded());
    EXPECT_EQ(caught.Result(), "caught late");
}

// The token is looked at only after the await, so a stop request alone does not wake this
// coroutine. It takes effect once the inner task has ended.
Task<int> WaitsThenChecks(Task<int> inner, CancellationToken token) {
    const int value = co_await inner;
    tessary::ThrowIfCancelled(token);
    co_return value;
}

TEST_F(TaskTest, CancellationEndsTasksCancelledAndAwaitersSeeIt) {
    CancellationSource stop;
    // A source watching the token, cancelled from another thread.
    TaskSource<int> watched(stop.get_token());
    Task<int> forwarded = Forwards(watched.GetTask());
    OnOtherThread([&] { stop.request_stop(); });
    // The source's own task is cancelled during request_stop on the worker, while the coroutine
    // awaiting it still has to wait for the pump.
    EXPECT_TRUE(watched.GetTask().IsCancelled());
    EXPECT_FALSE(forwarded.IsCompleted());
    Pump();
    EXPECT_TRUE(forwarded.IsCancelled());
    EXPECT_THROW((void)forwarded.Result(), TaskCancelled);
    EXPECT_FALSE(watched.TrySetResult(1));

    // A body that checks the token.
    TaskSource<int> work;
    CancellationSource later;
    Task<int> checking = WaitsThenChecks(work.GetTask(), later.get_token());
    later.request_stop();
    // Resumes the body at once on the main thread. The token check then throws before co_return,
    // so the value 3 is dropped and the task ends cancelled.
    work.SetResult(3);
    EXPECT_TRUE(checking.IsCancelled());

    // A token cancelled before the source is made.
    TaskSource<int> early(stop.get_token());
    // The stop was requested at the top of this test, so the task is cancelled from the start and
    // needs neither a pump nor another request.
    EXPECT_TRUE(early.GetTask().IsCancelled());
}

TEST_F(TaskTest, WithCancellationEndsWhicheverComesFirst) {
    {
        TaskSource<int> slow;
        CancellationSource stop;
        Task<int> guarded = WithCancellation(slow.GetTask(), stop.get_token());
        EXPECT_FALSE(guarded.IsCompleted());
        stop.request_stop();
        EXPECT_TRUE(guarded.IsCancelled());
        // Only the guard was cancelled. The slow source is still open and accepts its result
        // without throwing, and the guard keeps its first outcome.
        slow.SetResult(1);
        EXPECT_TRUE(guarded.IsCancelled());
    }
    {
        TaskSource<int> fast;
        CancellationSource stop;
        Task<int> guarded = WithCancellation(fast.GetTask(), stop.get_token());
        OnOtherThread([&] { fast.SetResult(8); });
        // No pump is needed although the result came from a worker: unlike a coroutine suspended
        // on the main thread, the guard ends together with the task it wraps.
        EXPECT_EQ(guarded.Result(), 8);
        stop.request_stop();
        EXPECT_EQ(guarded.Result(), 8);
    }
    {
        TaskSource<> failing;
        CancellationSource stop;
        Task<> guarded = WithCancellation(failing.GetTask(), stop.get_token());
        failing.SetException(std::make_exception_ptr(std::runtime_error("refused")));
        EXPECT_THROW(guarded.Result(), std::runtime_error);
    }
}

TEST_F(TaskTest, DroppingTheLastSourceCancelsItsTask) {
    auto source = std::make_unique<TaskSource<int>>();
    // The copy shares the state of the original, so the task stays open until both handles are
    // gone. The task given to Forwards does not keep it open.
    TaskSource<int> copy = *source;
    Task<int> forwarded = Forwards(source->GetTask());
    source.reset();
    EXPECT_FALSE(forwarded.IsCompleted()) << "a copy still holds it";
    // Assigning a new source lets go of the last handle to the old state. That cancels the old
    // task and ends its awaiter at once, since this is the main thread.
    copy = TaskSource<int>();
    EXPECT_TRUE(forwarded.IsCancelled());
}

TEST_F(TaskTest, CompletionAndCancellationRacingFromTwoThreadsEndOneWay) {
    // Either thread may win a round. The test asks only that the awaiter's outcome agrees with
    // what TrySetResult reported, and repeats the race to meet different interleavings.
    for (int round = 0; round < 200; ++round) {
        CancellationSource stop;
        TaskSource<int> source(stop.get_token());
        Task<int> forwarded = Forwards(source.GetTask());
        // Both threads spin on this flag so that they start as close together as possible.
        std::atomic<bool> go{false};
        // A plain bool is enough: the completer alone writes it, and the main thread reads it
        // after the join.
        bool set = false;
        std::thread completer([&] {
            while (!go.load(std::memory_order_acquire)) {
            }
            // Losing the race is normal here, and SetResult would throw in that case, which would
            // terminate the process from inside this thread.
            set = source.TrySetResult(round);
        });
        std::thread canceller([&] {
            while (!go.load(std::memory_order_acquire)) {
            }
            stop.request_stop();
        });
        go.store(true, std::memory_order_release);
        completer.join();
        canceller.join();
        Pump();
        ASSERT_TRUE(forwarded.IsCompleted());
        EXPECT_EQ(forwarded.IsSucceeded(), set);
        EXPECT_EQ(forwarded.IsCancelled(), !set);
    }
}

TEST_F(TaskTest, ForgottenTasksReportTheirEndOnTheMainThread) {
    TaskSource<int> source;
    std::vector<int> results;
    ThreadId calledOn = 0;
    // The callback receives the finished task and runs at the pump, so the locals it captures by
    // reference must still exist then.
    Forget(Forwards(source.GetTask()), [&](const Task<int>& done) {
        results.push_back(done.Result());
        calledOn = ThreadUtility::CurrentThreadId();
    });
    OnOtherThread([&] { source.SetResult(9); });
    Pump();
    EXPECT_EQ(results, std::vector<int>{9});
    EXPECT_EQ(calledOn, Main());
    // A second pump shows that the callback is run once and not kept.
    Pump();
    EXPECT_EQ(results.size(), 1u);

    // No callback is given, so nobody would see the exception. The task has already faulted, and
    // the error is in the log when Forget returns.
    Forget(Throws());
    EXPECT_TRUE(LogHas(engine::LogLevel::Error,
                       "Unobserved exception of a forgotten task:\nstd::out_of_range: index 9"));
    // Clears the error logged above, so that the count below belongs to the cancelled task alone.
    // Cancellation is not reported as an error.
    Log().Clear();
    Forget(Task<int>::Cancelled());
    EXPECT_EQ(Log().Count(engine::LogLevel::Error), 0u);
}

TEST_F(TaskTest, CompletionCallbacksRunWhereTheyWereAttached) {
    TaskSource<int> source;
    Task<int> task = source.GetTask();
    ThreadId mainCallback = 0;
    ThreadId workerCallback = 0;
    // Attached on the main thread, so it waits for the pump. The one attached on a worker runs on
    // whichever thread completes the source. The zero start values mean "not called yet".
    task.OnCompleted([&](const Task<int>&) { mainCallback = ThreadUtility::CurrentThreadId(); });
    OnOtherThread([&] {
        task.OnCompleted(
            [&](const Task<int>&) { workerCallback = ThreadUtility::CurrentThreadId(); });
    });
    ThreadId completer = 0;
    OnOtherThread([&] {
        completer = ThreadUtility::CurrentThreadId();
        source.SetResult(1);
    });
    EXPECT_EQ(workerCallback, completer);
    EXPECT_EQ(mainCallback, 0u);
    Pump();
    EXPECT_EQ(mainCallback, Main());

    // Attached after completion: at once on the main thread.
    bool late = false;
    task.OnCompleted([&](const Task<int>& done) { late = done.Result() == 1; });
    EXPECT_TRUE(late);

    // The task is already complete, so the callback throws inside this call. The exception goes to
    // the log and does not reach the caller.
    task.OnCompleted([](const Task<int>&) { throw std::runtime_error("callback broke"); });
    EXPECT_TRUE(
        LogHas(engine::LogLevel::Error,
               "Exception in a task completion callback:\nstd::runtime_error: callback broke"));
}

TEST_F(TaskTest, EveryAwaiterOfOneTaskReceivesTheValue) {
    TaskSource<int> source;
    std::vector<ThreadId> resumedOn;
    Task<int> shared = source.GetTask();
    // Copies of a task share one state, so three coroutines can wait on it. The single result 6
    // gives 12, 12 and 6 after one pump.
    Task<int> a = Doubled(shared, resumedOn);
    Task<int> b = Doubled(shared, resumedOn);
    Task<int> c = Forwards(shared);
    OnOtherThread([&] { source.SetResult(6); });
    Pump();
    EXPECT_EQ(a.Result(), 12);
    EXPECT_EQ(b.Result(), 12);
    EXPECT_EQ(c.Result(), 6);
}

Task<std::unique_ptr<std::string>> MakesOwned(Task<std::unique_ptr<std::string>> inner) {
    // A unique_ptr cannot be copied, so the await has to move the value out of the inner task.
    // Such a task therefore suits one awaiter only.
    auto owned = co_await inner;
    *owned += "!";
    co_return owned;
}

TEST_F(TaskTest, MoveOnlyValuesAreHandedToTheirOneConsumer) {
    TaskSource<std::unique_ptr<std::string>> source;
    auto task = MakesOwned(source.GetTask());
    source.SetResult(std::make_unique<std::string>("ready"));
    ASSERT_TRUE(task.IsSucceeded());
    EXPECT_EQ(*task.Result(), "ready!");
}

// Started on a worker it suspends and continues at the pump; started on the main thread it goes
// straight on. The returned ID shows where the second half ran.
Task<ThreadId> HopsToMain() {
    co_await tessary::SwitchToMainThread();
    co_return ThreadUtility::CurrentThreadId();
}

TEST_F(TaskTest, SwitchToMainThreadContinuesAtThePump) {
    Task<ThreadId> task;
    OnOtherThread([&] { task = HopsToMain(); });
    EXPECT_FALSE(task.IsCompleted());
    Pump();
    EXPECT_EQ(task.Result(), Main());
    EXPECT_EQ(HopsToMain().Result(), Main()) << "already there: no wait";
}

// The shared pointer is taken by value, so the coroutine frame owns one reference and the use
// count tells whether the frame still exists.
Task<int> HoldsWhileWaiting(Task<int> inner, std::shared_ptr<int> held, bool& continued) {
    const int value = co_await inner;
    continued = true;
    co_return value + *held;
}

TEST_F(TaskTest, ACoroutineWhoseResumptionIsDroppedWithTheEngineIsDestroyed) {
    auto held = std::make_shared<int>(1);
    bool continued = false;
    TaskSource<int> source;
    Task<int> waiting = HoldsWhileWaiting(source.GetTask(), held, continued);
    Task<int> outer = Forwards(waiting);
    OnOtherThread([&] { source.SetResult(1); });
    // One reference belongs to the test and one to the suspended frame. The result is set, but the
    // resumption is still queued because nothing has pumped.
    EXPECT_EQ(held.use_count(), 2);
    // The queued resumption is discarded with the engine. The frame is destroyed instead of
    // continued, which ends its task cancelled and then that of the coroutine awaiting it.
    Restart();
    EXPECT_FALSE(continued);
    EXPECT_EQ(held.use_count(), 1) << "the frame and its locals are gone";
    EXPECT_TRUE(waiting.IsCancelled());
    EXPECT_TRUE(outer.IsCancelled()) << "its awaiter was destroyed with it";
}

// A default-made task has no state to wait for. Awaiting it raises std::logic_error inside the
// body, so the error is stored in the returned task.
Task<int> AwaitsEmpty() {
    co_return co_await Task<int>();
}

TEST_F(TaskTest, ReadyMadeTasksAndMisuse) {
    EXPECT_EQ(Task<int>::FromResult(3).Result(), 3);
    EXPECT_TRUE(Task<>::Completed().IsSucceeded());
    EXPECT_TRUE(Task<>::Cancelled().IsCancelled());
    Task<> failed = Task<>::FromException(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_TRUE(failed.IsFaulted());
    EXPECT_THROW(failed.Result(), std::runtime_error);

    TaskSource<int> source;
    // Result does not block until a value arrives: asking a running task is a logic error.
    EXPECT_THROW((void)source.GetTask().Result(), std::logic_error) << "still running";
    EXPECT_FALSE(Task<int>().Valid());
    EXPECT_THROW((void)AwaitsEmpty().Result(), std::logic_error);
    source.SetResult(1);
    // The first outcome stands. The Try form reports a late attempt with false, the plain setters
    // throw, and the value stays 1.
    EXPECT_FALSE(source.TrySetResult(2));
    EXPECT_THROW(source.SetResult(3), std::logic_error);
    EXPECT_THROW(source.SetCancelled(), std::logic_error);
    EXPECT_EQ(source.GetTask().Result(), 1);
}

}  // namespace
