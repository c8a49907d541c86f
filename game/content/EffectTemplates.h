#pragma once
// The effect templates found by resource path: "FX/ParticleManager", the ambient water and
// wind particles that a model viewer switches for the animal it shows.
#include "engine/core/Engine.h"

namespace zoofold::content {

// A new object carrying the ParticleManager and its two effects, both off.
engine::GameObject* BuildParticleManager(engine::Engine& engine);

}  // namespace zoofold::content
