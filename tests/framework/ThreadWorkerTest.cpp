// Named worker threads: the start and result lines for every way a target can end, the error
// lines, the callback on the worker (or, for the asynchronous form, on the thread that completes
// the task).
#include <gtest/gtest.h>
#include <pthread.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/threading/Task.h"
#include "framework/threading/ThreadUtility.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::LogLevel;
using tessary::Task;
using tessary::TaskSource;
using tessary::ThreadAborted;
using tessary::ThreadUtility;

// One log entry reduced to what the tests compare. Equality covers the level too, so the right
// text at the wrong level fails.
struct Line {
    LogLevel level;
    std::string text;
    friend bool operator==(const Line&, const Line&) = default;
};

// GoogleTest prints values through this operator, so a mismatch shows readable lines instead of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Line& line) {
    return out << engine::ToString(line.level) << ": " << line.text;
}

class ThreadWorkerTest : public testing_support::EngineFixture {
  protected:
    // The log is cleared last, after the main thread is recorded and the first pump is done, so
    // that it starts out holding nothing from the set-up.
    void SetUp() override {
        EngineFixture::SetUp();
        ThreadUtility::SetMainThreadId();
        ThreadUtility::InvokeAwaitingCallbacks();
        Log().Clear();
    }
    // Copies the entries logged so far. Call it after joining the worker, or lines may still be on
    // their way.
    [[nodiscard]] std::vector<Line> Lines() {
        std::vector<Line> lines;
        for (const auto& entry : Log().Entries()) lines.push_back({entry.level, entry.message});
        return lines;
    }
};

// std::throw_with_nested stores the exception being handled at that moment, so it has to be called
// inside the catch block. The outer exception is a runtime_error and the abort is found only by
// looking inside it.
void AbortNested() {
    try {
        throw ThreadAborted();
    } catch (...) {
        std::throw_with_nested(std::runtime_error("while saving"));
    }
}

// lines is the complete log expected for the case, from the start line to the result line.
struct WorkerCase {
    const char* name;
    std::function<void()> target;
    std::vector<Line> lines;
};

TEST_F(ThreadWorkerTest, LinesAndResultForEveryEndOfATarget) {
    const WorkerCase cases[] = {
        {"success",
         [] {},
         {{LogLevel::Info, "[Thread / Work] Started"},
          {LogLevel::Info, "[Thread / Work] Result: Success"}}},
        {"exception",
         [] { throw std::runtime_error("disk full"); },
         {{LogLevel::Info, "[Thread / Work] Started"},
          {LogLevel::Error, "Exception while executing thread:\nstd::runtime_error: disk full"},
          {LogLevel::Info, "[Thread / Work] Result: Unexpected error"}}},
        {"non-standard exception",
         [] { throw 42; },
         {{LogLevel::Info, "[Thread / Work] Started"},
          {LogLevel::Error, "Exception while executing thread:\nint"},
          {LogLevel::Info, "[Thread / Work] Result: Unexpected error"}}},
        {"abort",
         [] { throw ThreadAborted(); },
         {{LogLevel::Info, "[Thread / Work] Started"},
          {LogLevel::Error, "Thread aborted while executing Work"},
          {LogLevel::Info, "[Thread / Work] Result: Aborted"}}},
        {"abort nested in another exception",
         &AbortNested,
         {{LogLevel::Info, "[Thread / Work] Started"},
          {LogLevel::Error, "Thread aborted with nested exception while executing Work"},
          {LogLevel::Info, "[Thread / Work] Result: Aborted with nested exception"}}},
    };
    for (const WorkerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Log().Clear();
        // Both ids start at 0, the value that stands for no thread, so a target or callback that
        // never ran cannot pass for one that did.
        ThreadUtility::ThreadId targetThread = 0;
        ThreadUtility::ThreadId callbackThread = 0;
        auto worker = ThreadUtility::RunMethodInThread(
            "Work",
            [&] {
                // Recorded before the target is called, because most of the cases throw and would
                // skip anything after it.
                targetThread = ThreadUtility::CurrentThreadId();
                c.target();
            },
            [&] { callbackThread = ThreadUtility::CurrentThreadId(); });
        EXPECT_EQ(worker.Name(), "Work");
        // The worker writes to locals captured by reference. Joining makes those writes visible
        // here and keeps them within the lifetime of the locals.
        worker.Join();
        EXPECT_EQ(Lines(), c.lines);
        EXPECT_NE(targetThread, ThreadUtility::MainThreadId());
        // Checked for every case, so the callback is also required when the target threw or
        // aborted.
        EXPECT_EQ(callbackThread, targetThread) << "the callback runs on the worker";
    }
}

TEST_F(ThreadWorkerTest, ANullTargetLogsOneErrorAndSkipsTheCallback) {
    bool called = false;
    auto worker = ThreadUtility::RunMethodInThread("Work", nullptr, [&] { called = true; });
    worker.Join();
    // The error stands alone: a null target gives neither a start line nor a result line.
    EXPECT_EQ(Lines(),
              (std::vector<Line>{{LogLevel::Error, "Target method passed to the thread is null"}}));
    EXPECT_FALSE(called);
}

TEST_F(ThreadWorkerTest, TheThreadCarriesTheMethodName) {
    std::string seen;
    auto worker = ThreadUtility::RunMethodInThread("DownloadAssets", [&] {
        // Linux limits a thread name to 15 characters plus the terminating null. "DownloadAssets"
        // has 14, so it comes back whole; a longer name could not be compared this way.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        seen = name;
    });
    worker.Join();
    EXPECT_EQ(seen, "DownloadAssets");
}

// ---- the asynchronous form

enum class Ending { Result, Fault, Cancel, Abort, DropSource };

// Unlike in WorkerCase, lines holds only what follows the start line, because the test checks the
// log once before the task ends and once after.
struct AsyncCase {
    const char* name;
    Ending ending;
    std::vector<Line> lines;
};

TEST_F(ThreadWorkerTest, AsyncResultFollowsTheTaskOnTheThreadThatCompletesIt) {
    const std::vector<Line> started = {{LogLevel::Info, "[Thread / Fetch] Started"}};
    const AsyncCase cases[] = {
        {"success", Ending::Result, {{LogLevel::Info, "[Thread / Fetch] Result: Success"}}},
        {"fault",
         Ending::Fault,
         {{LogLevel::Error, "Exception while executing thread:\nstd::runtime_error: timeout"},
          {LogLevel::Info, "[Thread / Fetch] Result: Unexpected error"}}},
        {"cancelled, no error line",
         Ending::Cancel,
         {{LogLevel::Info, "[Thread / Fetch] Result: Async task cancelled."}}},
        {"abort",
         Ending::Abort,
         {{LogLevel::Error, "Thread aborted while executing Fetch"},
          {LogLevel::Info, "[Thread / Fetch] Result: Aborted"}}},
        {"source dropped",
         Ending::DropSource,
         {{LogLevel::Info, "[Thread / Fetch] Result: Async task cancelled."}}},
    };
    for (const AsyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        Log().Clear();
        // Held by pointer so that the drop case can destroy the source during the test. The target
        // owns a task taken from it beforehand, which therefore outlives the source.
        auto source = std::make_unique<TaskSource<>>();
        ThreadUtility::ThreadId callbackThread = 0;
        auto worker = ThreadUtility::RunMethodInThreadAsync(
            "Fetch", [task = source->GetTask()] { return task; },
            [&] { callbackThread = ThreadUtility::CurrentThreadId(); });
        worker.Join();
        // The thread has ended, the task runs on.
        EXPECT_EQ(Lines(), started);
        // Still 0: the end of the thread does not trigger the callback, the end of the task does.
        EXPECT_EQ(callbackThread, 0u);

        // Completed from the main thread: the finishing step runs here.
        switch (c.ending) {
            case Ending::Result:
                source->SetResult();
                break;
            case Ending::Fault:
                source->SetException(std::make_exception_ptr(std::runtime_error("timeout")));
                break;
            case Ending::Cancel:
                source->SetCancelled();
                break;
            case Ending::Abort:
                source->SetException(std::make_exception_ptr(ThreadAborted()));
                break;
            case Ending::DropSource:
                // Destroying the source without a result ends the task as cancelled, so whoever
                // waits for it is not left hanging and the callback still runs.
                source.reset();
                break;
        }
        std::vector<Line> expected = started;
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(Lines(), expected);
        // The finishing step runs inside the call that ended the task. That is why the log and
        // this id can be read straight after the switch, with no waiting.
        EXPECT_EQ(callbackThread, ThreadUtility::MainThreadId());
    }
}

TEST_F(ThreadWorkerTest, AsyncTargetCompletedByAThirdThreadFinishesThere) {
    TaskSource<> source;
    ThreadUtility::ThreadId callbackThread = 0;
    auto worker = ThreadUtility::RunMethodInThreadAsync(
        "Fetch", [task = source.GetTask()] { return task; },
        [&] { callbackThread = ThreadUtility::CurrentThreadId(); });
    // The task is still pending when the worker ends, so only the third thread can be the one that
    // finishes it.
    worker.Join();
    ThreadUtility::ThreadId completer = 0;
    std::thread third([&] {
        completer = ThreadUtility::CurrentThreadId();
        source.SetResult();
    });
    // Makes both ids, written on the third thread, readable here.
    third.join();
    EXPECT_EQ(callbackThread, completer);
    EXPECT_EQ(Lines().back(), (Line{LogLevel::Info, "[Thread / Fetch] Result: Success"}));
}

Task<> FailsBeforeItsFirstAwait() {
    throw std::runtime_error("bad request");
    // Never reached, but its presence makes the function a coroutine. The exception then ends up
    // in the returned task; without this line it would be thrown straight at the caller.
    co_return;
}

Task<> CancelledCoroutine() {
    tessary::CancellationSource stop;
    // Stop is requested before the token is checked, so the check throws at once and the coroutine
    // ends as cancelled. Cancellation is not treated as an error, hence no error line in its case
    // below.
    stop.request_stop();
    tessary::ThrowIfCancelled(stop.get_token());
    co_return;
}

// target is called on the worker and its task has already ended when it is returned, or the call
// itself throws. lines again includes the start line.
struct ImmediateCase {
    const char* name;
    std::function<Task<>()> target;
    std::vector<Line> lines;
};

TEST_F(ThreadWorkerTest, AsyncTargetsThatEndAtOnceFinishOnTheWorker) {
    const ImmediateCase cases[] = {
        {"completed task",
         [] { return Task<>::Completed(); },
         {{LogLevel::Info, "[Thread / Fetch] Started"},
          {LogLevel::Info, "[Thread / Fetch] Result: Success"}}},
        {"coroutine failing at once",
         &FailsBeforeItsFirstAwait,
         {{LogLevel::Info, "[Thread / Fetch] Started"},
          {LogLevel::Error, "Exception while executing thread:\nstd::runtime_error: bad request"},
          {LogLevel::Info, "[Thread / Fetch] Result: Unexpected error"}}},
        {"coroutine cancelled at once",
         &CancelledCoroutine,
         {{LogLevel::Info, "[Thread / Fetch] Started"},
          {LogLevel::Info, "[Thread / Fetch] Result: Async task cancelled."}}},
        {"target throwing instead of returning a task",
         []() -> Task<> { throw std::logic_error("no task"); },
         {{LogLevel::Info, "[Thread / Fetch] Started"},
          {LogLevel::Error, "Exception while executing thread:\nstd::logic_error: no task"},
          {LogLevel::Info, "[Thread / Fetch] Result: Unexpected error"}}},
    };
    for (const ImmediateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Log().Clear();
        ThreadUtility::ThreadId targetThread = 0;
        ThreadUtility::ThreadId callbackThread = 0;
        auto worker = ThreadUtility::RunMethodInThreadAsync(
            "Fetch",
            [&] {
                // Recorded before the call because one of the targets throws instead of returning
                // a task.
                targetThread = ThreadUtility::CurrentThreadId();
                return c.target();
            },
            [&] { callbackThread = ThreadUtility::CurrentThreadId(); });
        worker.Join();
        EXPECT_EQ(Lines(), c.lines);
        // With the task already over when the worker receives it, nobody else is left to complete
        // it, so the result line and the callback come from the worker itself and are there after
        // the join.
        EXPECT_EQ(callbackThread, targetThread);
    }
}

TEST_F(ThreadWorkerTest, AsyncNullTargetLogsOneError) {
    bool called = false;
    auto worker = ThreadUtility::RunMethodInThreadAsync("Fetch", nullptr, [&] { called = true; });
    worker.Join();
    // The same single error as in the synchronous form, again without start line, result line or
    // callback.
    EXPECT_EQ(Lines(),
              (std::vector<Line>{{LogLevel::Error, "Target method passed to the thread is null"}}));
    EXPECT_FALSE(called);
}

}  // namespace
