#pragma once
// Routines: resumable steps driven once per frame, written as C++20 coroutines.
//
//   Routine Blink(Image& image) {
//       for (;;) { image.color.a = 1 - image.color.a; co_await WaitSeconds{0.5}; }
//   }
//
// A routine runs at once until its first wait; the engine resumes it after the frame's update
// (next frame, seconds of game or real time, a condition, another routine) or at the end of the
// frame. Stopping it, or destroying its owner, ends it; an exception ends it as failed.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Handle.h"

namespace engine {

struct NextFrame {};
struct EndOfFrame {};
struct WaitSeconds {
    double seconds;
};
struct WaitRealtime {
    double seconds;
};
struct WaitUntil {
    std::function<bool()> condition;
};
struct WaitWhile {
    std::function<bool()> condition;
};

class Routine;
class RoutineScheduler;

namespace detail {

enum class WaitKind { None, NextFrame, EndOfFrame, GameTime, RealTime, Condition, Child };

struct RoutinePromise;
using RoutineCoroutine = std::coroutine_handle<RoutinePromise>;

struct RoutinePromise {
    WaitKind wait = WaitKind::None;
    std::int64_t frame = 0;
    double until = 0.0;
    std::function<bool()> condition;
    bool conditionValue = true;  // the condition's value that ends the wait
    RoutineCoroutine child;
    std::exception_ptr error;

    RoutinePromise() = default;
    RoutinePromise(const RoutinePromise&) = delete;
    RoutinePromise& operator=(const RoutinePromise&) = delete;
    ~RoutinePromise() {
        if (child) child.destroy();
    }

    Routine get_return_object() noexcept;
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    struct Awaiter {
        RoutinePromise* promise;
        bool ready = false;
        [[nodiscard]] bool await_ready() const noexcept { return ready; }
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const;
    };

    Awaiter await_transform(NextFrame);
    Awaiter await_transform(EndOfFrame);
    Awaiter await_transform(WaitSeconds w);
    Awaiter await_transform(WaitRealtime w);
    Awaiter await_transform(WaitUntil w);
    Awaiter await_transform(WaitWhile w);
    Awaiter await_transform(Routine&& childRoutine);
    Awaiter await_transform(Routine& other);
};

}  // namespace detail

// The coroutine type; move-only owner of the coroutine frame until handed to the scheduler.
class [[nodiscard]] Routine {
public:
    using promise_type = detail::RoutinePromise;

    Routine() = default;
    explicit Routine(detail::RoutineCoroutine h) noexcept : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    [[nodiscard]] bool Valid() const noexcept { return static_cast<bool>(handle_); }
    detail::RoutineCoroutine Release() noexcept { return std::exchange(handle_, {}); }

private:
    detail::RoutineCoroutine handle_;
};

enum class RoutineState { Running, Finished, Failed, Stopped };

// Shared between the scheduler and the holders of a RoutineHandle.
struct RoutineControl {
    RoutineState state = RoutineState::Running;
    bool stopRequested = false;
    std::string error;
};

// Tells whether a started routine still runs, and stops it.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineControl> c) : control_(std::move(c)) {}

    [[nodiscard]] bool Valid() const noexcept { return static_cast<bool>(control_); }
    [[nodiscard]] bool IsRunning() const noexcept {
        return control_ && control_->state == RoutineState::Running && !control_->stopRequested;
    }
    [[nodiscard]] RoutineState State() const noexcept {
        return control_ ? control_->state : RoutineState::Finished;
    }
    // The failure's message, for a routine that ended with an exception.
    [[nodiscard]] std::string Error() const { return control_ ? control_->error : std::string(); }
    // Ends the routine before its next step; it never resumes again.
    void Stop() const noexcept {
        if (control_ && control_->state == RoutineState::Running) control_->stopRequested = true;
    }
    friend bool operator==(const RoutineHandle&, const RoutineHandle&) = default;

private:
    std::shared_ptr<RoutineControl> control_;
};

// Drives every started routine; owned by the engine.
class RoutineScheduler {
public:
    struct Clock {
        std::function<double()> gameTime;
        std::function<double()> realTime;
        std::function<std::int64_t()> frame;
    };
    using ErrorReporter = std::function<void(const std::string&)>;

    explicit RoutineScheduler(Clock clock, ErrorReporter onError = {});
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Starts `routine`; it ends early when `owner` (may be null) no longer exists.
    RoutineHandle Start(Routine routine, std::shared_ptr<Life> owner = nullptr,
                        const void* ownerKey = nullptr);
    // Stops every routine started with this owner key.
    void StopAll(const void* ownerKey);
    // Resumes routines whose wait is over; `endOfFrame` selects the end-of-frame waits.
    void Tick(bool endOfFrame);
    // Ends every routine at once (engine shutdown).
    void Clear();

    [[nodiscard]] std::size_t Count() const noexcept { return entries_.size(); }

    // The scheduler whose routine is running on this thread now (used by the awaitables).
    static RoutineScheduler* Current() noexcept;
    [[nodiscard]] const Clock& GetClock() const noexcept { return clock_; }

private:
    struct Entry {
        detail::RoutineCoroutine handle;
        std::shared_ptr<Life> owner;
        const void* ownerKey;
        std::shared_ptr<RoutineControl> control;
    };
    bool Drive(detail::RoutineCoroutine h, bool endOfFrame);
    bool Ready(detail::RoutinePromise& p, bool endOfFrame) const;
    void Finish(Entry& e);

    Clock clock_;
    ErrorReporter onError_;
    std::vector<Entry> entries_;
};

}  // namespace engine
