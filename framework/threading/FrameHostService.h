#pragma once
// The frame host service: owns one persistent engine object whose FrameHostComponent the engine
// calls every frame and on pause, focus, quit and disable; pumps the main-thread queue; runs
// routines and timers for code that is not an engine component. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>

#include "engine/core/Handle.h"
#include "engine/routines/Routine.h"
#include "framework/threading/FrameHostComponent.h"
#include "framework/threading/IFrameHostService.h"

namespace engine {
class GameObject;
class Time;
}  // namespace engine

namespace tessary {

class FrameHostService final : public IFrameHostService {
  public:
    static constexpr const char* FullName = "tessary.FrameHostService";
    static constexpr const char* HostObjectName = "Frame Host";

    // Runs the main-thread pump once, so the dispatcher warning never shows from here on.
    FrameHostService();
    ~FrameHostService() override;

    [[nodiscard]] bool IsInitialized() const override { return initialized_; }
    // Creates the persistent host object and its component.
    void Initialize() override;
    // Stops every routine on the host, forgets routines and timers, destroys the host object.
    void Deinitialize() override;

    [[nodiscard]] FrameHostEvent<>& Frame() override { return frame_; }
    [[nodiscard]] FrameHostEvent<>& LateFrame() override { return lateFrame_; }
    [[nodiscard]] FrameHostEvent<bool>& ApplicationPause() override { return applicationPause_; }
    [[nodiscard]] FrameHostEvent<bool>& ApplicationFocus() override { return applicationFocus_; }
    [[nodiscard]] FrameHostEvent<>& ApplicationQuit() override { return applicationQuit_; }
    [[nodiscard]] FrameHostEvent<>& Disable() override { return disable_; }

    engine::RoutineHandle StartRoutine(engine::Routine routine) override;
    engine::RoutineHandle StartRoutine(engine::Routine routine,
                                       std::function<void()> onDone) override;
    void StopRoutine(const engine::RoutineHandle& routine) override;

    // The host component; null before Initialize and after Deinitialize.
    [[nodiscard]] FrameHostComponent* HostComponent() const noexcept { return host_.Get(); }
    [[nodiscard]] bool IsTimerPending(TimerToken token) const {
        return pendingTimers_.count(token.id) != 0;
    }
    [[nodiscard]] std::size_t PendingTimerCount() const noexcept { return pendingTimers_.size(); }
    // Routines started with a completion callback that have not ended yet.
    [[nodiscard]] std::size_t RunningRoutineCount() const noexcept {
        return runningRoutines_.size();
    }

  protected:
    TimerToken AddTimer(DelegateIdentity identity, std::function<void()> callback, double time,
                        TimerClock clock) override;
    bool CancelTimer(TimerToken token, DelegateIdentity identity) override;

  private:
    struct PendingTimer {
        DelegateIdentity identity;
        engine::RoutineHandle waiter;
    };

    engine::Routine RunThenNotify(engine::Routine routine, std::uint64_t id,
                                  std::function<void()> onDone);
    static engine::Routine WaitProgress(const engine::Time& time, double duration,
                                        TimerClock clock);
    template <class... Args>
    std::function<engine::CallbackList<Args...>*()> ListOf(
        engine::CallbackList<Args...> FrameHostComponent::*list) {
        return [this, list]() -> engine::CallbackList<Args...>* {
            FrameHostComponent* host = host_.Get();
            return host ? &(host->*list) : nullptr;
        };
    }

    bool initialized_ = false;
    engine::Handle<FrameHostComponent> host_;
    engine::Handle<engine::GameObject> hostObject_;
    std::uint64_t nextId_ = 1;
    // Routines started with a completion callback: id of the wrapper -> its handle.
    std::unordered_map<std::uint64_t, engine::RoutineHandle> runningRoutines_;
    // Timers by token, in the order they were set.
    std::map<std::uint64_t, PendingTimer> pendingTimers_;

    FrameHostEvent<> frame_{ListOf(&FrameHostComponent::FrameEvent)};
    FrameHostEvent<> lateFrame_{ListOf(&FrameHostComponent::LateFrameEvent)};
    FrameHostEvent<bool> applicationPause_{ListOf(&FrameHostComponent::ApplicationPauseEvent)};
    FrameHostEvent<bool> applicationFocus_{ListOf(&FrameHostComponent::ApplicationFocusEvent)};
    FrameHostEvent<> applicationQuit_{ListOf(&FrameHostComponent::ApplicationQuitEvent)};
    FrameHostEvent<> disable_{ListOf(&FrameHostComponent::DisableEvent)};
};

}  // namespace tessary
