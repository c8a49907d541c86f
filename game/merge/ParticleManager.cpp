/*
 * Finds or creates the ambient particle component and switches its effects. Instance keeps a
 * handle in the engine's state and instantiates the template only as a last resort, so SetParticle
 * needs no earlier set-up; when no instance can be had it does nothing.
 */
#include "game/merge/ParticleManager.h"

#include "engine/core/Engine.h"

namespace zoofold {

namespace {

struct ParticleManagerState {
    engine::Handle<ParticleManager> instance;
};

}  // namespace

ParticleManager* ParticleManager::Instance() {
    engine::Engine& engine = engine::Engine::Get();
    auto& held = engine.State<ParticleManagerState>().instance;
    // The handle yields null once its component is gone, and the search starts again.
    if (ParticleManager* current = held.Get()) return current;
    if (ParticleManager* found = engine.FindObjectOfType<ParticleManager>(true)) {
        held = found;
        return found;
    }
    engine::GameObject* made = engine.GetResources().Instantiate(engine, ResourcePath);
    ParticleManager* manager = made ? made->GetComponentInChildren<ParticleManager>(true) : nullptr;
    if (!manager) {
        engine.Log().Error(std::string("No particle template at ") + ResourcePath);
        return nullptr;
    }
    held = manager;
    return manager;
}

void ParticleManager::SetParticle(ParticleType type) {
    ParticleManager* manager = Instance();
    if (!manager) return;
    // Both effects are set on every call, so choosing Wind also turns Water off.
    if (engine::GameObject* water = manager->WaterParticle.Get())
        water->SetActive(type == ParticleType::Water);
    if (engine::GameObject* wind = manager->WindParticle.Get())
        wind->SetActive(type == ParticleType::Wind);
}

}  // namespace zoofold
