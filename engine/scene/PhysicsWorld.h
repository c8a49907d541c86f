#pragma once
// The physics world of one engine: gravity, and the stepping of every rigid body after each
// fixed physics step of the components (the engine's PhysicsStepped hook).
#include <glm/vec3.hpp>

#include "engine/core/Engine.h"

namespace engine {

class PhysicsWorld {
  public:
    // The engine's world, attached to its physics step on first use.
    [[nodiscard]] static PhysicsWorld& Of(Engine& engine);

    PhysicsWorld() = default;
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    glm::vec3 gravity{0.0f, -9.81f, 0.0f};

    // Advances every enabled rigid body on an active object by `dt` seconds.
    void Step(float dt);
    [[nodiscard]] long long StepsTaken() const noexcept { return steps_; }

  private:
    Engine* engine_ = nullptr;
    CallbackToken hook_;
    long long steps_ = 0;
};

}  // namespace engine
