/*
 * Builds the ambient effect object: a root with a ParticleManager and two particle children, one
 * above the centre and one off to the side. The root is inactive while the systems are tuned and
 * handed to the manager, and it is switched on as the last step.
 */
#include "game/content/EffectTemplates.h"

#include "engine/scene/ParticleSystem.h"
#include "game/merge/ParticleManager.h"

namespace zoofold::content {

engine::GameObject* BuildParticleManager(engine::Engine& engine) {
    engine::GameObject& root = engine.CreateObject("ParticleManager");
    root.SetActive(false);

    engine::GameObject& water = engine.CreateObject("WaterParticle", &root);
    water.GetTransform().localPosition = {0, 4, 0};
    auto& drops = water.AddComponent<engine::ParticleSystem>();
    drops.emission.rateOverTime = 30;
    drops.shapeRadius = 4;
    drops.startSpeed = 0.5f;
    drops.startLifetime = 1.5f;
    drops.startSize = 0.08f;
    drops.startColor = {0.45f, 0.70f, 0.95f, 0.8f};
    drops.gravityModifier = 0.3f;
    // Each effect is off by its own flag, so activating the root later does not start it.
    water.SetActive(false);

    engine::GameObject& wind = engine.CreateObject("WindParticle", &root);
    wind.GetTransform().localPosition = {-5, 2, 0};
    auto& gusts = wind.AddComponent<engine::ParticleSystem>();
    gusts.emission.rateOverTime = 20;
    gusts.shapeRadius = 2;
    gusts.startSpeed = 4;
    gusts.startLifetime = 2.5f;
    gusts.startSize = 0.05f;
    gusts.startColor = {1, 1, 1, 0.6f};
    wind.SetActive(false);

    auto& manager = root.AddComponent<ParticleManager>();
    manager.WaterParticle = &water;
    manager.WindParticle = &wind;
    root.SetActive(true);
    return &root;
}

}  // namespace zoofold::content
