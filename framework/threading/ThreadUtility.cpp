/*
 * Makes the threading state of the running engine on first use and starts named worker threads
 * that turn their target's outcome into a log line and an optional callback. State is found
 * through one shared pointer, filled under a lock and emptied when the state it names is
 * destroyed. A worker names its thread, runs its target, lets DescribeFailure sort a thrown
 * exception into a result text and ends in FinishWorker. For a target that returns a task, that
 * last step is attached to the task instead.
 */
#include "framework/threading/ThreadUtility.h"

#include <pthread.h>

#include <exception>
#include <mutex>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "framework/logging/Log.h"
#include "framework/threading/ExceptionText.h"
#include "framework/threading/Task.h"

namespace tessary {

namespace detail {

ThreadUtilityState::~ThreadUtilityState() {
    threadPool.Stop();
    // Callbacks that never ran are dropped while this state is still the current one, so that
    // whatever their destruction queues lands here too.
    awaitingCallbacks.DiscardAll();
    // Clears the pointer only if it still names this state, so another state published there
    // stays. A failed exchange overwrites its first argument, hence the local copy.
    ThreadUtilityState* self = this;
    ThreadUtility::active_.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

namespace {
std::atomic<std::uint32_t> gNextThreadId{1};
}  // namespace

// Relaxed order is enough, because the number only has to be unique and orders no other data.
// Counting from 1 leaves 0 to mean "no id yet".
std::uint32_t AssignThreadId() noexcept {
    currentThreadId = gNextThreadId.fetch_add(1, std::memory_order_relaxed);
    return currentThreadId;
}

}  // namespace detail

namespace {

// Serves callers while no engine runs. CreateState returns it without storing it in active_, so a
// later engine still gets its own state. It is never deleted, so no destructor runs at exit.
detail::ThreadUtilityState& ProcessState() {
    static auto* state = new detail::ThreadUtilityState();
    return *state;
}

void NameCurrentThread(const std::string& name) {
    // The system keeps at most 15 characters.
    const std::string shortName = name.substr(0, 15);
    // A longer name would be refused outright: "DownloadManifestFiles" is set as
    // "DownloadManifes".
    pthread_setname_np(pthread_self(), shortName.c_str());
}

// Rethrowing is the way to test the stored type; `error` must not be null.
bool IsAbort(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ThreadAborted&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool IsCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TaskCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Logs the failure of a worker's target and returns its result text.
std::string DescribeFailure(const std::string& methodName, const std::exception_ptr& error) {
    if (IsAbort(error)) {
        Log::Error("Thread aborted while executing " + methodName);
        return "Aborted";
    }
    try {
        // An exception made by std::throw_with_nested is also a std::nested_exception. Only one
        // level is opened: an abort nested two levels down is reported below as an unexpected
        // error.
        std::rethrow_exception(error);
    } catch (const std::nested_exception& outer) {
        if (outer.nested_ptr() && IsAbort(outer.nested_ptr())) {
            Log::Error("Thread aborted with nested exception while executing " + methodName);
            return "Aborted with nested exception";
        }
    } catch (...) {
    }
    const std::string text = ExceptionText(error);
    Log::ErrorFormat("Exception while executing thread:\n{0}", text);
    return "Unexpected error";
}

// The finishing step of a worker: the result line, then the callback on this thread.
void FinishWorker(const std::string& methodName, const std::string& result,
                  const std::function<void()>& callback) {
    Log::InfoFormat("[Thread / {0}] Result: {1}", methodName, result);
    if (!callback) return;
    // On a worker thread an escaping exception would end the process through std::terminate. The
    // callback runs after a failed target as well as after a successful one.
    try {
        callback();
    } catch (...) {
        const std::string text = ExceptionText(std::current_exception());
        Log::ErrorFormat("Exception while executing thread:\n{0}", text);
    }
}

}  // namespace

detail::ThreadUtilityState& ThreadUtility::CreateState() {
    engine::Engine* current = engine::Engine::Current();
    if (!current) return ProcessState();
    static std::mutex creating;
    std::lock_guard lock(creating);
    // Another thread may have made the state while this one waited for the lock. The release store
    // below pairs with the acquire load in State(), so readers see a fully built state.
    if (detail::ThreadUtilityState* state = active_.load(std::memory_order_acquire)) return *state;
    auto& state = current->State<detail::ThreadUtilityState>();
    active_.store(&state, std::memory_order_release);
    return state;
}

void ThreadUtility::SetMainThreadId() {
    State().mainThreadId.store(CurrentThreadId(), std::memory_order_relaxed);
}

void ThreadUtility::InstallStartupHook(engine::Engine& engine) {
    (void)State();
    engine.AddStartupHook([](engine::Engine&) { SetMainThreadId(); });
}

ThreadUtility::ThreadId ThreadUtility::MainThreadId() {
    return State().mainThreadId.load(std::memory_order_relaxed);
}

void ThreadUtility::WarnNotDispatched() {
    Log::Warning(DispatcherWarning);
}

void ThreadUtility::QueueOnThreadPool(ThreadPool::Work work) {
    (void)Log::Instance();
    State().threadPool.Queue(std::move(work));
}

WorkerThread ThreadUtility::RunMethodInThread(std::string methodName,
                                              std::function<void()> targetMethod,
                                              std::function<void()> callback) {
    // The logger and this engine's state are made here, on the calling thread, not by the worker.
    (void)Log::Instance();
    (void)State();
    std::thread thread(
        [methodName, target = std::move(targetMethod), callback = std::move(callback)] {
            NameCurrentThread(methodName);
            // A null target ends the thread with no start line, no result line and no callback.
            if (!target) {
                Log::Error("Target method passed to the thread is null");
                return;
            }
            Log::InfoFormat("[Thread / {0}] Started", methodName);
            std::string result = "Success";
            try {
                target();
            } catch (...) {
                result = DescribeFailure(methodName, std::current_exception());
            }
            FinishWorker(methodName, result, callback);
        });
    return WorkerThread(std::move(methodName), std::move(thread));
}

WorkerThread ThreadUtility::RunMethodInThreadAsync(std::string methodName,
                                                   std::function<Task<void>()> targetMethod,
                                                   std::function<void()> callback) {
    (void)Log::Instance();
    (void)State();
    std::thread thread([methodName, target = std::move(targetMethod),
                        callback = std::move(callback)] {
        NameCurrentThread(methodName);
        if (!target) {
            Log::Error("Target method passed to the thread is null");
            return;
        }
        Log::InfoFormat("[Thread / {0}] Started", methodName);
        // Owns copies of the name and the callback, because the task may complete after this
        // thread's body has returned.
        auto finish = [methodName, callback](const std::exception_ptr& error, bool cancelled) {
            std::string result = "Success";
            if (cancelled) {
                result = "Async task cancelled.";
            } else if (error) {
                result = DescribeFailure(methodName, error);
            }
            FinishWorker(methodName, result, callback);
        };
        Task<void> task;
        try {
            task = target();
            if (!task.Valid()) throw std::logic_error("The target method returned an empty task.");
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // A target may throw TaskCancelled before it returns a task; that counts as a
            // cancellation, not a failure.
            finish(error, IsCancellation(error));
            return;
        }
        // Awaited here: the finishing step runs on the thread that completes the task.
        detail::AddCallback(
            *detail::TaskAccess::State(task),
            [task, finish] {
                // IsCancellation rethrows its argument, so the exception is checked for null
                // first.
                finish(task.Exception(), task.IsCancelled() || (task.Exception() &&
                                                                IsCancellation(task.Exception())));
            },
            false);
    });
    return WorkerThread(std::move(methodName), std::move(thread));
}

}  // namespace tessary
