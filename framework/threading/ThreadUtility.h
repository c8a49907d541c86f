#pragma once
// The bridge between threads and the main thread: any thread queues a callback with
// ExecuteOnMainThread and the main thread runs the queue once per frame (the frame host pumps
// it); named worker threads log their start and result. The state belongs to the running engine,
// so each engine starts with an empty queue and no main thread recorded. It is made on the main
// thread (the start-up hook, the frame host, starting a worker, or any first use there), and
// threads that queue callbacks must be done before their engine ends.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "framework/threading/MainThreadQueue.h"
#include "framework/threading/ThreadPool.h"
#include "framework/threading/WorkerThread.h"

namespace engine {
class Engine;
}

namespace tessary {

template <class T>
class Task;

namespace detail {

inline constexpr std::size_t ThreadPoolSize = 4;

// The class-level state of ThreadUtility in one engine.
struct ThreadUtilityState {
    ThreadUtilityState() = default;
    ~ThreadUtilityState();
    ThreadUtilityState(const ThreadUtilityState&) = delete;
    ThreadUtilityState& operator=(const ThreadUtilityState&) = delete;

    MainThreadQueue awaitingCallbacks;
    // Background work of this engine; stopped (its work told to stop, then joined) before the
    // queue goes, since that work queues callbacks.
    ThreadPool threadPool{ThreadPoolSize};
    // 0 until recorded; thread ids start at 1. Read by every caller, on its own cache line.
    alignas(64) std::atomic<std::uint32_t> mainThreadId{0};
    // Set by the first pump; read and written on the main thread only.
    alignas(64) bool wasDispatched = false;
};

// The calling thread's id; 0 until first asked for.
inline thread_local std::uint32_t currentThreadId = 0;
std::uint32_t AssignThreadId() noexcept;

template <class F>
inline constexpr bool IsNullableCallback = std::is_pointer_v<F> || std::is_member_pointer_v<F>;
template <class R, class... A>
inline constexpr bool IsNullableCallback<std::function<R(A...)>> = true;

}  // namespace detail

class ThreadUtility {
  public:
    using ThreadId = std::uint32_t;

    static constexpr const char* DispatcherWarning =
        "Main thread dispatcher method has never been called. Either invoke "
        "ThreadUtility::InvokeAwaitingCallbacks() every frame or install the FrameHostService.";

    // Records the calling thread as the main thread. The engine's start-up hook calls it on the
    // main thread (see InstallStartupHook); tests may call it to choose the main thread.
    static void SetMainThreadId();
    // Adds the engine start-up hook that records the main thread, and makes this engine's state
    // on the calling (main) thread.
    static void InstallStartupHook(engine::Engine& engine);

    // The recorded main thread's id, 0 before it is recorded.
    [[nodiscard]] static ThreadId MainThreadId();
    // A number naming the calling thread, never reused while the process runs; never 0.
    [[nodiscard]] static ThreadId CurrentThreadId() noexcept {
        const ThreadId id = detail::currentThreadId;
        return id != 0 ? id : detail::AssignThreadId();
    }
    // False on every thread until the main thread has been recorded.
    [[nodiscard]] static bool IsMainThread() {
        return State().mainThreadId.load(std::memory_order_relaxed) == CurrentThreadId();
    }
    // True once the pump has run.
    [[nodiscard]] static bool WasDispatched() { return State().wasDispatched; }

    // Runs `callback` before returning when called on the main thread; from any other thread it
    // is queued for the next pump. An absent callback (empty function, null pointer) is ignored.
    template <class F>
    static void ExecuteOnMainThread(F&& callback) {
        using D = std::decay_t<F>;
        if constexpr (std::is_null_pointer_v<D>) {
            return;
        } else {
            if constexpr (detail::IsNullableCallback<D>) {
                if (!callback) return;
            }
            detail::ThreadUtilityState& state = State();
            if (state.mainThreadId.load(std::memory_order_relaxed) == CurrentThreadId()) {
                if (!state.wasDispatched) WarnNotDispatched();
                std::invoke(callback);
                return;
            }
            state.awaitingCallbacks.Enqueue(std::forward<F>(callback));
        }
    }

    // The pump (main thread): runs everything queued so far, in queueing order (see
    // MainThreadQueue). A callback that throws ends the batch; the exception reaches the caller
    // and the callbacks behind it are dropped.
    static void InvokeAwaitingCallbacks() {
        detail::ThreadUtilityState& state = State();
        if (!state.wasDispatched) state.wasDispatched = true;
        state.awaitingCallbacks.Pump();
    }

    // The queue itself (for diagnostics and benchmarks).
    [[nodiscard]] static MainThreadQueue& AwaitingCallbacks() { return State().awaitingCallbacks; }

    // Starts a thread named `methodName` that runs `targetMethod`, logs its start and result
    // and then calls `callback` on that thread. Exceptions of the target never leave the thread.
    static WorkerThread RunMethodInThread(std::string methodName,
                                          std::function<void()> targetMethod,
                                          std::function<void()> callback = {});
    // The same for a target that returns a task: the result line and the callback follow when
    // the task completes, on the thread that completes it. A cancelled task is no error.
    static WorkerThread RunMethodInThreadAsync(std::string methodName,
                                               std::function<Task<void>()> targetMethod,
                                               std::function<void()> callback = {});

    // Runs `work` on the bounded pool of this engine (at most ThreadPoolSize threads). The stop
    // token is requested when the engine ends; work still queued then runs with it requested.
    static void QueueOnThreadPool(ThreadPool::Work work);
    [[nodiscard]] static ThreadPool& Pool() { return State().threadPool; }

  private:
    friend struct detail::ThreadUtilityState;

    [[nodiscard]] static detail::ThreadUtilityState& State() {
        if (detail::ThreadUtilityState* state = active_.load(std::memory_order_acquire))
            return *state;
        return CreateState();
    }
    static detail::ThreadUtilityState& CreateState();
    static void WarnNotDispatched();

    inline static std::atomic<detail::ThreadUtilityState*> active_{nullptr};
};

}  // namespace tessary
