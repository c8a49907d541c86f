#pragma once
// The frame host service's face: per-frame, late-frame, pause, focus, quit and disable
// notifications, routines with completion callbacks, and timers in game or real time, for code
// that is not an engine component.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

#include "engine/events/CallbackList.h"
#include "engine/routines/Routine.h"
#include "framework/services/ICoreServiceBase.h"

namespace tessary {

// Identifies one pending timer; 0 is never issued.
struct TimerToken {
    std::uint64_t id = 0;
    [[nodiscard]] explicit operator bool() const noexcept { return id != 0; }
    friend bool operator==(TimerToken, TimerToken) = default;
};

// Identity of a bound member function: the object and the member pointer's bytes.
struct DelegateIdentity {
    const void* object = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> method{};

    [[nodiscard]] bool Empty() const noexcept { return object == nullptr; }
    friend bool operator==(const DelegateIdentity&, const DelegateIdentity&) = default;

    template <class T, class M>
    [[nodiscard]] static DelegateIdentity Of(const T* object, M method) noexcept {
        static_assert(sizeof(M) <= sizeof(DelegateIdentity::method), "member pointer too large");
        DelegateIdentity identity;
        identity.object = object;
        std::memcpy(identity.method.data(), &method, sizeof(M));
        return identity;
    }
};

// One notification of the host: handlers are added and removed by token or as (object, member
// function) pairs and live in the host component's list. Without a host component (before
// Initialize, after Deinitialize) adding does nothing and returns an empty token.
template <class... Args>
class FrameHostEvent {
  public:
    using List = engine::CallbackList<Args...>;
    using Handler = typename List::Handler;

    explicit FrameHostEvent(std::function<List*()> resolve) : resolve_(std::move(resolve)) {}
    FrameHostEvent(const FrameHostEvent&) = delete;
    FrameHostEvent& operator=(const FrameHostEvent&) = delete;

    engine::CallbackToken Add(Handler handler) {
        List* list = resolve_();
        return list ? list->Add(std::move(handler)) : engine::CallbackToken{};
    }
    template <class T, class R, class... P>
    engine::CallbackToken Add(T* object, R (T::*method)(P...)) {
        List* list = resolve_();
        return list ? list->Add(object, method) : engine::CallbackToken{};
    }
    bool Remove(engine::CallbackToken token) {
        List* list = resolve_();
        return list && list->Remove(token);
    }
    template <class T, class R, class... P>
    bool Remove(T* object, R (T::*method)(P...)) {
        List* list = resolve_();
        return list && list->Remove(object, method);
    }

  private:
    std::function<List*()> resolve_;
};

class IFrameHostService : public ICoreService {
  public:
    [[nodiscard]] virtual FrameHostEvent<>& Frame() = 0;
    // After every component's per-frame update.
    [[nodiscard]] virtual FrameHostEvent<>& LateFrame() = 0;
    [[nodiscard]] virtual FrameHostEvent<bool>& ApplicationPause() = 0;
    [[nodiscard]] virtual FrameHostEvent<bool>& ApplicationFocus() = 0;
    [[nodiscard]] virtual FrameHostEvent<>& ApplicationQuit() = 0;
    [[nodiscard]] virtual FrameHostEvent<>& Disable() = 0;

    // Starts `routine` on the host component; an invalid handle when there is none.
    virtual engine::RoutineHandle StartRoutine(engine::Routine routine) = 0;
    // The same; `onDone` is called once, right after the routine's last step (never when it is
    // stopped or fails). The handle is the routine's identity for StopRoutine.
    virtual engine::RoutineHandle StartRoutine(engine::Routine routine,
                                               std::function<void()> onDone) = 0;
    virtual void StopRoutine(const engine::RoutineHandle& routine) = 0;

    // Calls `callback` once after `time` seconds of scaled game time. Progress grows by
    // frame time / `time` once at the call and once each later frame; the callback runs on the
    // first frame that begins with progress of at least 1 (a `time` of 0 or less: the next
    // frame). An empty callback, or no host component, sets nothing and returns an empty token.
    TimerToken InvokeAfter(std::function<void()> callback, double time) {
        return AddTimer({}, std::move(callback), time, TimerClock::Game);
    }
    template <class T, class M>
    requires std::is_member_function_pointer_v<M> TimerToken InvokeAfter(T* object, M method,
                                                                         double time) {
        return AddTimer(DelegateIdentity::Of(object, method), Bind(object, method), time,
                        TimerClock::Game);
    }
    // The same in unscaled real time.
    TimerToken InvokeAfterRealtime(std::function<void()> callback, double time) {
        return AddTimer({}, std::move(callback), time, TimerClock::Real);
    }
    template <class T, class M>
    requires std::is_member_function_pointer_v<M> TimerToken InvokeAfterRealtime(T* object,
                                                                                 M method,
                                                                                 double time) {
        return AddTimer(DelegateIdentity::Of(object, method), Bind(object, method), time,
                        TimerClock::Real);
    }
    // Cancels a pending timer (for a member function, the one set last); false, with the
    // warning "Could not find delegate. Impossible to cancel invokation.", when there is none.
    bool CancelInvokeAfter(TimerToken token) { return CancelTimer(token, {}); }
    template <class T, class M>
    requires std::is_member_function_pointer_v<M>
    bool CancelInvokeAfter(T* object, M method) {
        return CancelTimer({}, DelegateIdentity::Of(object, method));
    }

  protected:
    enum class TimerClock { Game, Real };
    virtual TimerToken AddTimer(DelegateIdentity identity, std::function<void()> callback,
                                double time, TimerClock clock) = 0;
    // By token when it is set, otherwise by identity.
    virtual bool CancelTimer(TimerToken token, DelegateIdentity identity) = 0;

  private:
    template <class T, class M>
    static std::function<void()> Bind(T* object, M method) {
        return [object, method] { (object->*method)(); };
    }
};

}  // namespace tessary
