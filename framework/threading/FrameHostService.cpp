/*
 * Runs coroutines and timers on an engine object that the service creates in Initialize and
 * destroys in Deinitialize. Routines start through that object's component, so without it the
 * start calls return empty handles and tokens. A timer is itself a routine: AddTimer hands
 * WaitProgress to StartRoutine, which wraps it in RunThenNotify, and the wrapper calls back once
 * the wait ends. The two maps are used without locks and take their ids from one counter.
 */
#include "framework/threading/FrameHostService.h"

#include <iterator>

#include "engine/core/Engine.h"
#include "framework/logging/Log.h"
#include "framework/services/CoreService.h"
#include "framework/threading/ThreadUtility.h"

namespace tessary {

FrameHostService::FrameHostService() {
    ThreadUtility::InvokeAwaitingCallbacks();
}

FrameHostService::~FrameHostService() {
    if (initialized_) Deinitialize();
}

void FrameHostService::Initialize() {
    if (initialized_) {
        detail::WarnAlreadyInitialized(typeid(*this));
        return;
    }
    engine::GameObject& object = engine::Engine::Get().CreateObject(HostObjectName);
    object.KeepAcrossLoads();
    host_ = &object.AddComponent<FrameHostComponent>();
    hostObject_ = &object;
    initialized_ = true;
}

void FrameHostService::Deinitialize() {
    if (!initialized_) {
        detail::WarnNotInitialized(typeid(*this));
        return;
    }
    // Routines are stopped before the maps are cleared, since their wrappers and timer callbacks
    // use those maps through this object.
    if (FrameHostComponent* host = host_.Get()) host->StopAllRoutines();
    runningRoutines_.clear();
    pendingTimers_.clear();
    if (engine::GameObject* object = hostObject_.Get()) object->GetEngine().Destroy(object);
    host_.Reset();
    hostObject_.Reset();
    initialized_ = false;
}

engine::RoutineHandle FrameHostService::StartRoutine(engine::Routine routine) {
    FrameHostComponent* host = host_.Get();
    if (!host) return {};
    return host->StartRoutine(std::move(routine));
}

engine::RoutineHandle FrameHostService::StartRoutine(engine::Routine routine,
                                                     std::function<void()> onDone) {
    if (!host_.Get()) return {};
    // Timers draw on the same counter, so the first timer gets token 1 and its wrapper id 2.
    const std::uint64_t id = nextId_++;
    engine::RoutineHandle wrapper =
        StartRoutine(RunThenNotify(std::move(routine), id, std::move(onDone)));
    // A routine that ended before its first wait has already been reported.
    if (wrapper.IsRunning()) runningRoutines_.emplace(id, wrapper);
    return wrapper;
}

engine::Routine FrameHostService::RunThenNotify(engine::Routine routine, std::uint64_t id,
                                                std::function<void()> onDone) {
    try {
        co_await std::move(routine);
    } catch (...) {
        // Erasing an absent id does nothing, which covers a routine that fails before StartRoutine
        // has stored its handle.
        runningRoutines_.erase(id);
        throw;
    }
    try {
        if (onDone) onDone();
    } catch (...) {
        runningRoutines_.erase(id);
        throw;
    }
    runningRoutines_.erase(id);
}

void FrameHostService::StopRoutine(const engine::RoutineHandle& routine) {
    FrameHostComponent* host = host_.Get();
    if (!host) return;
    // A stopped wrapper never reaches its own erase, so its entry is removed here; routines
    // started without a callback have none.
    for (auto it = runningRoutines_.begin(); it != runningRoutines_.end(); ++it) {
        if (it->second == routine) {
            runningRoutines_.erase(it);
            break;
        }
    }
    host->StopRoutine(routine);
}

engine::Routine FrameHostService::WaitProgress(const engine::Time& time, double duration,
                                               TimerClock clock) {
    double progress = 0.0;
    for (;;) {
        const double delta =
            clock == TimerClock::Game ? time.DeltaTime() : time.UnscaledDeltaTime();
        // With a duration of 1 and frames of 0.25, progress is 0.25 at the call and reaches 1 on
        // the third later frame; the check after the wait ends the routine on the fourth.
        progress += duration > 0.0 ? delta / duration : 1.0;
        co_await engine::NextFrame{};
        if (progress >= 1.0) co_return;
    }
}

TimerToken FrameHostService::AddTimer(DelegateIdentity identity, std::function<void()> callback,
                                      double time, TimerClock clock) {
    if (!callback) return {};
    FrameHostComponent* host = host_.Get();
    if (!host) return {};
    const std::uint64_t id = nextId_++;
    // Stored before the waiter starts, with an empty handle that is filled in below if the entry
    // still exists.
    pendingTimers_.emplace(id, PendingTimer{identity, {}});
    const engine::RoutineHandle waiter =
        StartRoutine(WaitProgress(host->GetEngine().GetTime(), time, clock),
                     [this, id, callback = std::move(callback)] {
                         // Erased first, so the timer no longer counts as pending while its
                         // callback runs.
                         pendingTimers_.erase(id);
                         callback();
                     });
    if (auto entry = pendingTimers_.find(id); entry != pendingTimers_.end())
        entry->second.waiter = waiter;
    return TimerToken{id};
}

bool FrameHostService::CancelTimer(TimerToken token, DelegateIdentity identity) {
    auto found = pendingTimers_.end();
    if (token) {
        found = pendingTimers_.find(token.id);
    } else if (!identity.Empty()) {
        // Ids grow, so walking backwards finds the newest match: of equal timers 1 and 3, 3 is
        // cancelled.
        for (auto it = pendingTimers_.rbegin(); it != pendingTimers_.rend(); ++it) {
            if (it->second.identity == identity) {
                found = std::prev(it.base());
                break;
            }
        }
    }
    if (found == pendingTimers_.end()) {
        Log::Warning("Could not find delegate. Impossible to cancel invokation.");
        return false;
    }
    // Copied because erasing the entry destroys the handle stored in it.
    const engine::RoutineHandle waiter = found->second.waiter;
    pendingTimers_.erase(found);
    StopRoutine(waiter);
    return true;
}

}  // namespace tessary
