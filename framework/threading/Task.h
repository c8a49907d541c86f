#pragma once
// Task<T>: the one awaitable result of every asynchronous operation (web exchanges, consent
// popups, downloads, click and impression dispatch, RunMethodInThreadAsync), on C++20
// coroutines.
//
//   Task<std::string> FetchName(CancellationToken token) {
//       std::string body = co_await web.Get(url, token);   // resumes on the main thread
//       ThrowIfCancelled(token);
//       co_return ParseName(body);
//   }
//
// Rules:
// - Starting. A coroutine returning Task<T> runs at once, up to its first suspension; the task
//   is its result. Forget(task, onDone) lets it run on unobserved and reports its end.
// - Threads. A coroutine suspended on the main thread resumes on the main thread, through
//   ThreadUtility::ExecuteOnMainThread: at once when the awaited work completes on the main
//   thread, otherwise at the next pump. Suspended on another thread, it resumes on the thread
//   that completes the awaited work. An awaited task that has already completed does not
//   suspend. SwitchToMainThread() moves a coroutine onto the main thread.
// - Errors. An exception that leaves the body faults the task; awaiting it, or Result(),
//   rethrows that exception.
// - Cancellation. CancellationSource and CancellationToken are the standard stop source and
//   token. TaskCancelled leaving the body (ThrowIfCancelled) ends the task cancelled; awaiting
//   a cancelled task throws TaskCancelled. WithCancellation(task, token) ends early, cancelled,
//   when the token is.
// - Sharing. Copies of a task share one result; it may be awaited and observed any number of
//   times, and each awaiter receives a copy of the value (a value that cannot be copied is moved
//   out: such a task has a single consumer).
// - Sources. TaskSource<T> completes a task from any thread, once. Dropping the last copy of a
//   source that never completed cancels its task.
// - Lifetime. A suspended coroutine belongs to the work it waits for. When that work is dropped
//   without resuming it (the engine ends with resumptions still queued), the coroutine frame is
//   destroyed and its own task ends cancelled without running its continuations.
#include <atomic>
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "framework/threading/IntrusiveList.h"
#include "framework/threading/ThreadUtility.h"

namespace tessary {

using CancellationSource = std::stop_source;
using CancellationToken = std::stop_token;

// Ends a task as cancelled; thrown by awaiting a cancelled task.
class TaskCancelled : public std::runtime_error {
  public:
    TaskCancelled() : std::runtime_error("The task was cancelled.") {}
};

inline void ThrowIfCancelled(const CancellationToken& token) {
    if (token.stop_requested()) throw TaskCancelled();
}

enum class TaskStatus { Running, Succeeded, Faulted, Cancelled };

template <class T = void>
class Task;
template <class T = void>
class TaskSource;

namespace detail {

// Work to do once a task has completed; owns the coroutine it resumes.
class TaskContinuation {
  public:
    TaskContinuation() = default;
    TaskContinuation(const TaskContinuation&) = delete;
    TaskContinuation& operator=(const TaskContinuation&) = delete;
    virtual ~TaskContinuation() = default;
    virtual void Run() noexcept = 0;

    TaskContinuation* next = nullptr;
};

// The shared completion state of a task: outcome, and a lock-free list of continuations that
// becomes a "done" mark when the task completes.
class TaskStateBase {
  public:
    TaskStateBase() = default;
    TaskStateBase(const TaskStateBase&) = delete;
    TaskStateBase& operator=(const TaskStateBase&) = delete;

    [[nodiscard]] bool IsCompleted() const noexcept {
        return continuations_.load(std::memory_order_acquire) == Done();
    }
    [[nodiscard]] TaskStatus Status() const noexcept {
        return IsCompleted() ? status_ : TaskStatus::Running;
    }
    // The failure of a completed task that faulted or was cancelled.
    [[nodiscard]] std::exception_ptr Error() const noexcept {
        return IsCompleted() ? error_ : std::exception_ptr();
    }

    // Adds `continuation` to run at completion and takes it; false (not taken) when the task
    // has already completed.
    bool AddContinuation(TaskContinuation* continuation) noexcept {
        TaskContinuation* top = continuations_.load(std::memory_order_acquire);
        do {
            if (top == Done()) return false;
            continuation->next = top;
        } while (!continuations_.compare_exchange_weak(top, continuation, std::memory_order_acq_rel,
                                                       std::memory_order_acquire));
        return true;
    }

    // Exactly one caller wins the right to complete the task.
    [[nodiscard]] bool TryClaim() noexcept {
        return !claimed_.exchange(true, std::memory_order_acq_rel);
    }

    // After a won claim (and the value stored): completes the task and runs the continuations
    // in the order they were added. The caller keeps the state alive meanwhile.
    void Publish(TaskStatus status, std::exception_ptr error) noexcept {
        status_ = status;
        error_ = std::move(error);
        TaskContinuation* chain = continuations_.exchange(Done(), std::memory_order_acq_rel);
        for (TaskContinuation* c = Reverse(chain); c;) {
            TaskContinuation* next = c->next;
            c->Run();
            delete c;
            c = next;
        }
    }

    // The work behind the task was dropped: ends it cancelled and destroys the continuations
    // (and the coroutines they own) without running them.
    void Abandon() noexcept;

  protected:
    ~TaskStateBase() { DestroyChain(continuations_.load(std::memory_order_acquire)); }

  private:
    static TaskContinuation* Done() noexcept {
        return reinterpret_cast<TaskContinuation*>(&doneMark_);
    }
    static TaskContinuation* Reverse(TaskContinuation* chain) noexcept {
        return ReverseLinks(chain);
    }
    static void DestroyChain(TaskContinuation* chain) noexcept {
        if (chain == Done()) return;
        while (chain) {
            TaskContinuation* next = chain->next;
            delete chain;
            chain = next;
        }
    }

    inline static unsigned char doneMark_ = 0;
    std::atomic<TaskContinuation*> continuations_{nullptr};
    std::atomic<bool> claimed_{false};
    TaskStatus status_ = TaskStatus::Running;
    std::exception_ptr error_;
};

template <class T>
class TaskState final : public TaskStateBase {
  public:
    std::optional<T> value;  // set before Publish
};
template <>
class TaskState<void> final : public TaskStateBase {};

[[nodiscard]] std::exception_ptr MakeCancelledError();

inline void TaskStateBase::Abandon() noexcept {
    if (!TryClaim()) return;
    status_ = TaskStatus::Cancelled;
    error_ = MakeCancelledError();
    DestroyChain(continuations_.exchange(Done(), std::memory_order_acq_rel));
}

// Completes a claimed-or-not state as cancelled; false when it had completed already.
inline bool CancelState(TaskStateBase& state) {
    if (!state.TryClaim()) return false;
    state.Publish(TaskStatus::Cancelled, MakeCancelledError());
    return true;
}

// A coroutine waiting for the main thread; destroys the coroutine when dropped unrun.
class MainThreadResume {
  public:
    explicit MainThreadResume(std::coroutine_handle<> handle) noexcept : handle_(handle) {}
    MainThreadResume(MainThreadResume&& other) noexcept
        : handle_(std::exchange(other.handle_, {})) {}
    MainThreadResume& operator=(MainThreadResume&&) = delete;
    MainThreadResume(const MainThreadResume&) = delete;
    MainThreadResume& operator=(const MainThreadResume&) = delete;
    ~MainThreadResume() {
        if (handle_) handle_.destroy();
    }
    void operator()() { std::exchange(handle_, {}).resume(); }

  private:
    std::coroutine_handle<> handle_;
};

// Resumes a coroutine suspended on a task: through the main-thread queue when it was suspended
// on the main thread, otherwise right on the completing thread.
class ResumeContinuation final : public TaskContinuation {
  public:
    ResumeContinuation(std::coroutine_handle<> handle, bool onMainThread) noexcept
        : handle_(handle), onMainThread_(onMainThread) {}
    ~ResumeContinuation() override {
        if (handle_) handle_.destroy();
    }
    // Gives the coroutine back (it was not suspended after all).
    void Release() noexcept { handle_ = {}; }
    void Run() noexcept override {
        std::coroutine_handle<> handle = std::exchange(handle_, {});
        if (onMainThread_) {
            ThreadUtility::ExecuteOnMainThread(MainThreadResume(handle));
        } else {
            handle.resume();
        }
    }

  private:
    std::coroutine_handle<> handle_;
    bool onMainThread_;
};

// Logs an exception that escaped a completion callback.
void ReportCallbackFailure(const std::exception_ptr& error) noexcept;
// Logs the failure of a forgotten task nobody observes.
void ReportUnobservedFailure(const std::exception_ptr& error) noexcept;

// Calls a completion callback; on the main thread when `onMainThread`, otherwise on the
// completing thread.
class CallbackContinuation final : public TaskContinuation {
  public:
    CallbackContinuation(std::function<void()> callback, bool onMainThread)
        : callback_(std::move(callback)), onMainThread_(onMainThread) {}
    void Run() noexcept override {
        if (onMainThread_) {
            ThreadUtility::ExecuteOnMainThread(
                [callback = std::move(callback_)] { Guarded(callback); });
        } else {
            Guarded(callback_);
        }
    }

  private:
    static void Guarded(const std::function<void()>& callback) noexcept {
        try {
            callback();
        } catch (...) {
            ReportCallbackFailure(std::current_exception());
        }
    }
    std::function<void()> callback_;
    bool onMainThread_;
};

// Runs `callback` once `state` has completed (at once when it has).
inline void AddCallback(TaskStateBase& state, std::function<void()> callback, bool onMainThread) {
    auto* continuation = new CallbackContinuation(std::move(callback), onMainThread);
    if (state.AddContinuation(continuation)) return;
    continuation->Run();
    delete continuation;
}

// Suspends `handle` on `state`; false when the state completed meanwhile (do not suspend).
inline bool SuspendOn(TaskStateBase& state, std::coroutine_handle<> handle) {
    auto* continuation = new ResumeContinuation(handle, ThreadUtility::IsMainThread());
    if (state.AddContinuation(continuation)) return true;
    continuation->Release();
    delete continuation;
    return false;
}

inline void RethrowFailure(const TaskStateBase& state) {
    if (state.Status() == TaskStatus::Succeeded) return;
    if (!state.IsCompleted()) throw std::logic_error("The task has not completed yet.");
    if (std::exception_ptr error = state.Error()) std::rethrow_exception(error);
    throw TaskCancelled();
}

struct TaskFinalAwaiter {
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) noexcept {
        P& promise = handle.promise();
        auto state = std::move(promise.state);
        const TaskStatus outcome = promise.outcome;
        std::exception_ptr error = std::move(promise.error);
        // The frame goes first, so that continuations never see it half alive.
        handle.destroy();
        if (state->TryClaim()) state->Publish(outcome, std::move(error));
    }
    void await_resume() const noexcept {}
};

template <class T>
class TaskPromiseBase {
  public:
    TaskPromiseBase() = default;
    TaskPromiseBase(const TaskPromiseBase&) = delete;
    TaskPromiseBase& operator=(const TaskPromiseBase&) = delete;
    // A frame destroyed before it finished (its resumption was dropped).
    ~TaskPromiseBase() {
        if (state) state->Abandon();
    }

    Task<T> get_return_object() noexcept { return Task<T>(state); }
    [[nodiscard]] std::suspend_never initial_suspend() const noexcept { return {}; }
    [[nodiscard]] TaskFinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept {
        error = std::current_exception();
        try {
            throw;
        } catch (const TaskCancelled&) {
            outcome = TaskStatus::Cancelled;
        } catch (...) {
            outcome = TaskStatus::Faulted;
        }
    }

    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
    TaskStatus outcome = TaskStatus::Running;
    std::exception_ptr error;
};

template <class T>
class TaskPromise final : public TaskPromiseBase<T> {
  public:
    template <class U = T>
    requires std::constructible_from<T, U&&>
    void return_value(U&& value) {
        this->state->value.emplace(std::forward<U>(value));
        this->outcome = TaskStatus::Succeeded;
    }
};

template <>
class TaskPromise<void> final : public TaskPromiseBase<void> {
  public:
    void return_void() noexcept { outcome = TaskStatus::Succeeded; }
};

// What Task and its helpers share without making it public.
struct TaskAccess {
    template <class T>
    static const std::shared_ptr<TaskState<T>>& State(const Task<T>& task) noexcept {
        return task.state_;
    }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
  public:
    using promise_type = detail::TaskPromise<T>;
    using value_type = T;

    // An empty task: never completes; awaiting it is an error.
    Task() noexcept = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) noexcept
        : state_(std::move(state)) {}

    template <class U = T>
    requires(!std::is_void_v<T> && std::constructible_from<T, U&&>) static Task
        FromResult(U&& value) {
        auto state = std::make_shared<detail::TaskState<T>>();
        (void)state->TryClaim();
        state->value.emplace(std::forward<U>(value));
        state->Publish(TaskStatus::Succeeded, {});
        return Task(std::move(state));
    }
    static Task Completed() requires std::is_void_v<T> {
        auto state = std::make_shared<detail::TaskState<T>>();
        (void)state->TryClaim();
        state->Publish(TaskStatus::Succeeded, {});
        return Task(std::move(state));
    }
    static Task FromException(std::exception_ptr error) {
        auto state = std::make_shared<detail::TaskState<T>>();
        (void)state->TryClaim();
        state->Publish(TaskStatus::Faulted, std::move(error));
        return Task(std::move(state));
    }
    static Task Cancelled() {
        auto state = std::make_shared<detail::TaskState<T>>();
        (void)detail::CancelState(*state);
        return Task(std::move(state));
    }

    [[nodiscard]] bool Valid() const noexcept { return static_cast<bool>(state_); }
    [[nodiscard]] TaskStatus Status() const noexcept {
        return state_ ? state_->Status() : TaskStatus::Running;
    }
    [[nodiscard]] bool IsCompleted() const noexcept { return state_ && state_->IsCompleted(); }
    [[nodiscard]] bool IsSucceeded() const noexcept { return Status() == TaskStatus::Succeeded; }
    [[nodiscard]] bool IsFaulted() const noexcept { return Status() == TaskStatus::Faulted; }
    [[nodiscard]] bool IsCancelled() const noexcept { return Status() == TaskStatus::Cancelled; }
    // The exception of a faulted (or cancelled) task; null otherwise.
    [[nodiscard]] std::exception_ptr Exception() const noexcept {
        return state_ ? state_->Error() : std::exception_ptr();
    }

    // The value of a task that succeeded. Rethrows a fault, throws TaskCancelled for a
    // cancelled task and std::logic_error while the task runs.
    template <class U = T>
    requires(!std::is_void_v<U>) [[nodiscard]] const U& Result() const {
        detail::RethrowFailure(Checked());
        return *state_->value;
    }
    // For Task<void>: rethrows the task's failure.
    template <class U = T>
    requires std::is_void_v<U>
    void Result() const { detail::RethrowFailure(Checked()); }

    // Calls `callback` once with the completed task: on the main thread when attached on the
    // main thread, otherwise on the thread that completes the task (at once when it has).
    void OnCompleted(std::function<void(const Task&)> callback) const {
        if (!state_ || !callback) return;
        detail::AddCallback(
            *state_, [self = *this, callback = std::move(callback)] { callback(self); },
            ThreadUtility::IsMainThread());
    }

    class Awaiter {
      public:
        explicit Awaiter(std::shared_ptr<detail::TaskState<T>> state) noexcept
            : state_(std::move(state)) {}
        [[nodiscard]] bool await_ready() const {
            if (!state_) throw std::logic_error("Awaited an empty task.");
            return state_->IsCompleted();
        }
        bool await_suspend(std::coroutine_handle<> handle) {
            return detail::SuspendOn(*state_, handle);
        }
        T await_resume() {
            detail::RethrowFailure(*state_);
            if constexpr (std::is_void_v<T>) {
                return;
            } else if constexpr (std::is_copy_constructible_v<T>) {
                return *state_->value;
            } else {
                return std::move(*state_->value);
            }
        }

      private:
        std::shared_ptr<detail::TaskState<T>> state_;
    };
    [[nodiscard]] Awaiter operator co_await() const noexcept { return Awaiter(state_); }

  private:
    friend struct detail::TaskAccess;
    const detail::TaskState<T>& Checked() const {
        if (!state_) throw std::logic_error("The task is empty.");
        return *state_;
    }
    std::shared_ptr<detail::TaskState<T>> state_;
};

// Completes a task from any thread, once. Copies share the task; when the last copy goes and
// the task has not completed, it ends cancelled.
template <class T>
class TaskSource {
  public:
    TaskSource() : link_(std::make_shared<Link>()) {}
    // Also ends the task cancelled when `token` is cancelled first.
    explicit TaskSource(CancellationToken token) : TaskSource() {
        if (!token.stop_possible()) return;
        std::weak_ptr<detail::TaskState<T>> weak = link_->state;
        link_->watch.emplace(std::move(token), std::function<void()>([weak] {
                                 if (auto state = weak.lock()) (void)detail::CancelState(*state);
                             }));
    }

    [[nodiscard]] Task<T> GetTask() const { return Task<T>(link_->state); }
    [[nodiscard]] bool IsCompleted() const noexcept { return link_->state->IsCompleted(); }

    template <class U = T>
    requires(!std::is_void_v<T> && std::constructible_from<T, U&&>) bool TrySetResult(U&& value) {
        auto state = link_->state;
        if (!state->TryClaim()) return false;
        try {
            state->value.emplace(std::forward<U>(value));
        } catch (...) {
            state->Publish(TaskStatus::Faulted, std::current_exception());
            throw;
        }
        state->Publish(TaskStatus::Succeeded, {});
        return true;
    }
    bool TrySetResult() requires std::is_void_v<T> {
        auto state = link_->state;
        if (!state->TryClaim()) return false;
        state->Publish(TaskStatus::Succeeded, {});
        return true;
    }
    bool TrySetException(std::exception_ptr error) {
        auto state = link_->state;
        if (!state->TryClaim()) return false;
        state->Publish(TaskStatus::Faulted, std::move(error));
        return true;
    }
    bool TrySetCancelled() {
        auto state = link_->state;
        return detail::CancelState(*state);
    }

    // The same, throwing std::logic_error when the task has already completed.
    template <class U = T>
    requires(!std::is_void_v<T> && std::constructible_from<T, U&&>) void SetResult(U&& value) {
        if (!TrySetResult(std::forward<U>(value))) ThrowCompleted();
    }
    void SetResult() requires std::is_void_v<T> {
        if (!TrySetResult()) ThrowCompleted();
    }
    void SetException(std::exception_ptr error) {
        if (!TrySetException(std::move(error))) ThrowCompleted();
    }
    void SetCancelled() {
        if (!TrySetCancelled()) ThrowCompleted();
    }

  private:
    struct Link {
        Link() = default;
        Link(const Link&) = delete;
        Link& operator=(const Link&) = delete;
        ~Link() {
            watch.reset();
            (void)detail::CancelState(*state);
        }
        std::shared_ptr<detail::TaskState<T>> state = std::make_shared<detail::TaskState<T>>();
        std::optional<std::stop_callback<std::function<void()>>> watch;
    };
    [[noreturn]] static void ThrowCompleted() {
        throw std::logic_error("The task has already completed.");
    }
    std::shared_ptr<Link> link_;
};

// Lets `task` run on unobserved. `onDone` receives the completed task (on the main thread when
// called there); without one, a fault is logged.
template <class T>
void Forget(Task<T> task, std::type_identity_t<std::function<void(const Task<T>&)>> onDone = {}) {
    task.OnCompleted([onDone = std::move(onDone)](const Task<T>& done) {
        if (onDone) {
            onDone(done);
        } else if (done.IsFaulted()) {
            detail::ReportUnobservedFailure(done.Exception());
        }
    });
}

// A task with the outcome of `task`, or cancelled as soon as `token` is, whichever comes first.
template <class T>
requires(std::is_void_v<T> ||
         std::is_copy_constructible_v<T>) Task<T> WithCancellation(Task<T> task,
                                                                   CancellationToken token) {
    if (!task.Valid() || task.IsCompleted() || !token.stop_possible()) return task;
    TaskSource<T> source(std::move(token));
    Task<T> result = source.GetTask();
    const auto& state = detail::TaskAccess::State(task);
    detail::AddCallback(
        *state,
        [source, task]() mutable {
            switch (task.Status()) {
                case TaskStatus::Succeeded:
                    if constexpr (std::is_void_v<T>) {
                        source.TrySetResult();
                    } else {
                        source.TrySetResult(task.Result());
                    }
                    break;
                case TaskStatus::Faulted:
                    source.TrySetException(task.Exception());
                    break;
                default:
                    source.TrySetCancelled();
                    break;
            }
        },
        false);
    return result;
}

// Awaiting it continues on the main thread: at once there, otherwise at the next pump.
struct SwitchToMainThreadAwaiter {
    [[nodiscard]] bool await_ready() const { return ThreadUtility::IsMainThread(); }
    void await_suspend(std::coroutine_handle<> handle) const {
        ThreadUtility::ExecuteOnMainThread(detail::MainThreadResume(handle));
    }
    void await_resume() const noexcept {}
};
[[nodiscard]] inline SwitchToMainThreadAwaiter SwitchToMainThread() noexcept {
    return {};
}

}  // namespace tessary
