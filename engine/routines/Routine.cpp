/*
 * Suspends coroutines by noting in their promise what they wait for, and polls those notes on each
 * tick to decide which to resume. Start runs the first step at once and keeps the routine only if
 * it suspended; Tick then walks the kept entries, Drive descends through awaited children to the
 * innermost wait, and Ready tests it. Timed waits find the clock through a thread-local pointer,
 * so routine code has to be resumed inside a CurrentScope.
 */
#include "engine/routines/Routine.h"

#include <stdexcept>

namespace engine {

namespace {
thread_local RoutineScheduler* tlCurrent = nullptr;
constexpr double TimeSlack = 1e-9;

// Restoring the previous pointer instead of null lets a running routine call Start: the nested
// first step gets its own scope, and the outer routine can still wait afterwards.
struct CurrentScope {
    RoutineScheduler* previous;
    explicit CurrentScope(RoutineScheduler* s) : previous(tlCurrent) { tlCurrent = s; }
    ~CurrentScope() { tlCurrent = previous; }
};

const RoutineScheduler::Clock& ClockOrThrow() {
    if (!tlCurrent) throw std::logic_error("a routine waited outside the routine scheduler");
    return tlCurrent->GetClock();
}

std::string Describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}
}  // namespace

namespace detail {

Routine RoutinePromise::get_return_object() noexcept {
    return Routine(RoutineCoroutine::from_promise(*this));
}

void RoutinePromise::Awaiter::await_resume() const {
    // A child that failed rethrows in its parent, which may catch it.
    if (promise->child) {
        // The error is copied out first because destroying the child frees the promise that holds
        // it.
        auto failed = promise->child.promise().error;
        promise->child.destroy();
        promise->child = {};
        if (failed) std::rethrow_exception(failed);
    }
    promise->wait = WaitKind::None;
    promise->condition = nullptr;
}

RoutinePromise::Awaiter RoutinePromise::await_transform(NextFrame) {
    wait = WaitKind::NextFrame;
    frame = ClockOrThrow().frame();
    return {this};
}

// No frame is recorded, so a routine that asks during the normal tick can resume at the end of
// that same frame.
RoutinePromise::Awaiter RoutinePromise::await_transform(EndOfFrame) {
    wait = WaitKind::EndOfFrame;
    return {this};
}

// The deadline is absolute: 0.5 seconds begun at game time 2.0 sets until to 2.5. The frame is
// kept too, so a wait of zero seconds still lasts until a later frame.
RoutinePromise::Awaiter RoutinePromise::await_transform(WaitSeconds w) {
    wait = WaitKind::GameTime;
    until = ClockOrThrow().gameTime() + w.seconds;
    frame = ClockOrThrow().frame();
    return {this};
}

RoutinePromise::Awaiter RoutinePromise::await_transform(WaitRealtime w) {
    wait = WaitKind::RealTime;
    until = ClockOrThrow().realTime() + w.seconds;
    frame = ClockOrThrow().frame();
    return {this};
}

RoutinePromise::Awaiter RoutinePromise::await_transform(WaitUntil w) {
    wait = WaitKind::Condition;
    condition = std::move(w.condition);
    conditionValue = true;
    frame = ClockOrThrow().frame();
    return {this};
}

RoutinePromise::Awaiter RoutinePromise::await_transform(WaitWhile w) {
    wait = WaitKind::Condition;
    condition = std::move(w.condition);
    conditionValue = false;
    frame = ClockOrThrow().frame();
    return {this};
}

RoutinePromise::Awaiter RoutinePromise::await_transform(Routine& other) {
    return await_transform(std::move(other));
}

// Takes the frame out of the caller's Routine, so awaiting a named Routine a second time finds it
// empty and continues at once. A suspended child belongs to the parent's promise, and destroying
// the parent destroys the chain below it.
RoutinePromise::Awaiter RoutinePromise::await_transform(Routine&& childRoutine) {
    auto h = childRoutine.Release();
    if (!h) return {this, true};
    h.resume();  // the child runs at once until its first wait
    child = h;
    wait = WaitKind::Child;
    // A child that finished at once does not suspend the parent.
    return {this, h.done()};
}

}  // namespace detail

RoutineScheduler::RoutineScheduler(Clock clock, ErrorReporter onError)
    : clock_(std::move(clock)), onError_(std::move(onError)) {}

RoutineScheduler::~RoutineScheduler() { Clear(); }

RoutineScheduler* RoutineScheduler::Current() noexcept { return tlCurrent; }

RoutineHandle RoutineScheduler::Start(Routine routine, std::shared_ptr<Life> owner,
                                      const void* ownerKey) {
    auto control = std::make_shared<RoutineControl>();
    auto h = routine.Release();
    if (!h) {
        control->state = RoutineState::Finished;
        return RoutineHandle(control);
    }
    Entry e{h, std::move(owner), ownerKey, control};
    {
        CurrentScope scope(this);
        h.resume();
    }
    if (h.done()) {
        Finish(e);
    } else {
        entries_.push_back(std::move(e));
    }
    return RoutineHandle(control);
}

// Settles the shared control block before freeing the frame, because the error is read from the
// promise inside it. The emptied handle marks an entry for removal at the end of Tick.
void RoutineScheduler::Finish(Entry& e) {
    auto& p = e.handle.promise();
    if (p.error) {
        e.control->state = RoutineState::Failed;
        e.control->error = Describe(p.error);
        if (onError_) onError_(e.control->error);
    } else {
        e.control->state = RoutineState::Finished;
    }
    e.handle.destroy();
    e.handle = {};
}

// Marks the entries without destroying frames, which is left to the next Tick, so a routine can
// stop its own group while it is running.
void RoutineScheduler::StopAll(const void* ownerKey) {
    for (auto& e : entries_)
        if (e.ownerKey == ownerKey && e.control->state == RoutineState::Running)
            e.control->stopRequested = true;
}

bool RoutineScheduler::Ready(detail::RoutinePromise& p, bool endOfFrame) const {
    using detail::WaitKind;
    if (endOfFrame) return p.wait == WaitKind::EndOfFrame;
    switch (p.wait) {
        case WaitKind::None: return true;
        case WaitKind::NextFrame: return clock_.frame() > p.frame;
        case WaitKind::EndOfFrame: return false;
        // A nanosecond of slack absorbs the rounding of frame times summed into clock readings.
        case WaitKind::GameTime:
            return clock_.frame() > p.frame && clock_.gameTime() >= p.until - TimeSlack;
        case WaitKind::RealTime:
            return clock_.frame() > p.frame && clock_.realTime() >= p.until - TimeSlack;
        case WaitKind::Condition:
            return clock_.frame() > p.frame && p.condition && p.condition() == p.conditionValue;
        case WaitKind::Child: return false;
    }
    return false;
}

// Returns true when h itself has run to its end. For a parent awaiting a child, the child's wait
// is tested instead of the parent's; once the child finishes, the parent continues in the same
// tick and meets the child's error, if there is one, in await_resume.
bool RoutineScheduler::Drive(detail::RoutineCoroutine h, bool endOfFrame) {
    auto& p = h.promise();
    if (p.wait == detail::WaitKind::Child) {
        if (!Drive(p.child, endOfFrame)) return false;
    } else if (!Ready(p, endOfFrame)) {
        return false;
    }
    h.resume();
    return h.done();
}

void RoutineScheduler::Tick(bool endOfFrame) {
    CurrentScope scope(this);
    // Index loop: routines started while ticking are appended and first checked on the next tick.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count && i < entries_.size(); ++i) {
        auto& e = entries_[i];
        if (!e.handle) continue;
        if (e.control->stopRequested || (e.owner && !e.owner->alive)) {
            e.control->state = RoutineState::Stopped;
            e.handle.destroy();
            e.handle = {};
            continue;
        }
        auto h = e.handle;
        bool done = false;
        try {
            done = Drive(h, endOfFrame);
        } catch (...) {
            // A wait condition that throws does so in Ready, outside the coroutine body, so
            // unhandled_exception does not see it. Storing it in the outermost promise lets Finish
            // report the failure.
            h.promise().error = std::current_exception();
            done = true;
        }
        if (done) {
            // The vector may have grown during the step; refetch the entry.
            Finish(entries_[i]);
        }
    }
    // Removal waits until the loop is over so that indices stay valid during the walk.
    std::erase_if(entries_, [](const Entry& e) { return !e.handle; });
}

void RoutineScheduler::Clear() {
    for (auto& e : entries_) {
        if (!e.handle) continue;
        if (e.control->state == RoutineState::Running) e.control->state = RoutineState::Stopped;
        e.handle.destroy();
    }
    entries_.clear();
}

}  // namespace engine
