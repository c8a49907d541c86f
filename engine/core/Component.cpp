/*
 * Forwards a component's requests to its object and to the engine, and returns a component's
 * memory to where it came from. The enabled flag is kept here, while the engine runs the hooks
 * that a change calls for. GetEngine and the calls built on it need an owner, so they cannot be
 * used in a component's constructor.
 */
#include "engine/core/Component.h"

#include "engine/core/Engine.h"

namespace engine {

void ComponentDeleter::operator()(Component* c) const noexcept {
    // Pool, size and alignment are copied out first, because the destructor ends the life of the
    // members holding them.
    auto* pool = c->pool_;
    const auto size = c->allocSize_;
    const auto align = c->allocAlign_;
    c->~Component();
    if (pool)
        pool->deallocate(c, size, align);
    else
        ::operator delete(c, std::align_val_t(align));
}

void Component::OwnerForgetsLookups() noexcept {
    if (owner_) owner_->ForgetLookups();
}

void Component::HookUnused(std::uint8_t skipBit) noexcept {
    GetEngine().HookUnused(*this, skipBit);
}

Engine& Component::GetEngine() const noexcept {
    return owner_->GetEngine();
}
Transform& Component::GetTransform() const noexcept {
    return owner_->GetTransform();
}
const std::string& Component::Name() const noexcept {
    return owner_->Name();
}

bool Component::IsActiveAndEnabled() const noexcept {
    return enabled_ && owner_ && owner_->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Noted even when the object is inactive and no hook runs; Engine::Activate reads the flag
    // later.
    if (owner_) GetEngine().NoteHierarchyChange(*owner_);
    if (HasState(StatePendingDestroy) || !owner_ || !owner_->ActiveInHierarchy()) return;
    if (enabled)
        GetEngine().EnableComponent(*this);
    else
        GetEngine().DisableComponent(*this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
    // The life token ties the routine to this component's life, and `this` is the key
    // StopAllRoutines passes.
    return GetEngine().Routines().Start(std::move(routine), LifeToken(), this);
}

void Component::StopRoutine(const RoutineHandle& routine) {
    routine.Stop();
}

void Component::StopAllRoutines() {
    GetEngine().Routines().StopAll(this);
}

}  // namespace engine
