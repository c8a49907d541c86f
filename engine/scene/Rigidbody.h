#pragma once
// A rigid body: while dynamic it falls with the world's gravity and moves by its velocity at
// every physics step; forces, impulses and explosions change its velocity. A kinematic body
// stays where it is put.
#include <glm/vec3.hpp>

#include "engine/core/Component.h"

namespace engine {

enum class ForceMode {
    Force,          // mass-weighted, over the next physics step
    Acceleration,   // over the next physics step, ignoring mass
    Impulse,        // mass-weighted, at once
    VelocityChange  // at once, ignoring mass
};

class Rigidbody : public Component {
  public:
    float mass = 1.0f;
    float drag = 0.0f;  // linear damping per second
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    glm::vec3 velocity{0.0f};
    glm::vec3 angularVelocity{0.0f};  // radians per second around each world axis

    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    // Torque is treated with a unit inertia per unit of mass.
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    // Pushes the body away from `explosionPosition` (lowered by `upwardsModifier`, which lifts
    // the push) with `explosionForce` falling off linearly to 0 at `explosionRadius`; nothing
    // beyond the radius. A radius of 0 applies the full force at any distance.
    void AddExplosionForce(float explosionForce, const glm::vec3& explosionPosition,
                           float explosionRadius, float upwardsModifier = 0.0f,
                           ForceMode mode = ForceMode::Force);

    // One physics step of `dt` seconds (the world calls it).
    void Step(float dt, const glm::vec3& gravity);

  protected:
    void OnCreate() override;

  private:
    glm::vec3 force_{0.0f};  // accumulated Force / Acceleration, per unit mass
    glm::vec3 torque_{0.0f};
};

}  // namespace engine
