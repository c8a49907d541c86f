#pragma once
// The ambient particle switch: a component on the template "FX/ParticleManager" holding a water
// and a wind effect, of which at most one is on. The instance belongs to the loaded screen.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "game/catalogue/Animal.h"

namespace zoofold {

class ParticleManager : public engine::Component {
  public:
    static constexpr const char* ResourcePath = "FX/ParticleManager";

    engine::Handle<engine::GameObject> WaterParticle;
    engine::Handle<engine::GameObject> WindParticle;

    // The held instance, else one among the loaded objects (inactive ones included), else a new
    // copy of the template; null when the template is missing.
    [[nodiscard]] static ParticleManager* Instance();
    // Water on exactly for Water, wind exactly for Wind; None switches both off.
    static void SetParticle(ParticleType type);
};

}  // namespace zoofold
