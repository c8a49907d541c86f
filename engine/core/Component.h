#pragma once
// Behaviour attached to an engine object. The engine calls the lifecycle hooks in this order:
// OnCreate (once), OnEnable, OnStart (once, before its first frame), OnUpdate, OnLateUpdate
// and OnPhysicsStep every frame, OnDisable, OnDestroy; application pause, focus and quit reach
// every active, enabled component.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>

#include "engine/core/Handle.h"
#include "engine/routines/Routine.h"

namespace engine {

class Engine;
class GameObject;
class Transform;

class Component;

// Components live in the engine's pool, so the per-frame loops walk densely packed memory.
struct ComponentDeleter {
    void operator()(Component* c) const noexcept;
};
using ComponentPtr = std::unique_ptr<Component, ComponentDeleter>;

class Component : public EngineObject {
  public:
    Component() = default;
    ~Component() override = default;

    [[nodiscard]] GameObject& Owner() const noexcept { return *owner_; }
    [[nodiscard]] Engine& GetEngine() const noexcept;
    [[nodiscard]] Transform& GetTransform() const noexcept;
    [[nodiscard]] const std::string& Name() const noexcept;

    [[nodiscard]] bool Enabled() const noexcept { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, on an object that is active in its hierarchy.
    [[nodiscard]] bool IsActiveAndEnabled() const noexcept;

    // Runs the routine until its first wait, then once per frame; it ends when stopped or when
    // this component is destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& routine);
    void StopAllRoutines();

    // Components with a lower order run each phase before the others; 0 by default.
    [[nodiscard]] int ExecutionOrder() const noexcept { return executionOrder_; }
    // Rises with every component added to the engine: the tie-break of equal orders.
    [[nodiscard]] std::uint64_t Sequence() const noexcept { return sequence_; }

  protected:
    // Sets the order; takes effect for components added after the call, so set it in the
    // constructor.
    void SetExecutionOrder(int order) noexcept { executionOrder_ = order; }

    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnStart() {}
    // The base versions only tell the engine the hook is not used, so it stops calling it.
    virtual void OnUpdate() { HookUnused(StateNoUpdate); }
    virtual void OnLateUpdate() { HookUnused(StateNoLateUpdate); }
    virtual void OnPhysicsStep() { HookUnused(StateNoPhysicsStep); }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}
    // A native message sent to this component's object (Engine::SendNativeMessage); returns
    // whether this component takes `method`.
    virtual bool OnNativeMessage(std::string_view /*method*/, const std::string& /*argument*/) {
        return false;
    }

  private:
    friend class Engine;
    friend class GameObject;
    friend struct ComponentDeleter;

    // Lifecycle state in one byte, so the per-frame loops decide with a single test.
    enum : std::uint8_t {
        StateStarted = 1,
        StateEnabledNow = 2,  // OnEnable ran without a matching OnDisable
        StatePendingDestroy = 4,
        StateNoUpdate = 8,  // the hook is not overridden: the loops skip it
        StateNoLateUpdate = 16,
        StateNoPhysicsStep = 32,
    };
    [[nodiscard]] bool HasState(std::uint8_t bit) const noexcept { return (state_ & bit) != 0; }
    void SetState(std::uint8_t bit, bool on) noexcept {
        state_ = static_cast<std::uint8_t>(on ? state_ | bit : state_ & ~bit);
        // Look-ups by type leave out components marked for destruction.
        if ((bit & StatePendingDestroy) != 0) OwnerForgetsLookups();
    }
    void OwnerForgetsLookups() noexcept;

    void HookUnused(std::uint8_t skipBit) noexcept;

    static constexpr std::uint32_t NoSlot = 0xffffffffu;
    std::uint8_t state_ = 0;  // first member: next to the vtable pointer
    std::uint32_t phaseSlot_[3] = {NoSlot, NoSlot, NoSlot};  // index in each phase list
    bool enabled_ = true;
    bool created_ = false;  // OnCreate has run
    int executionOrder_ = 0;
    GameObject* owner_ = nullptr;
    std::uint64_t sequence_ = 0;
    std::pmr::memory_resource* pool_ = nullptr;
    std::size_t allocSize_ = 0;
    std::size_t allocAlign_ = 0;
};

}  // namespace engine
