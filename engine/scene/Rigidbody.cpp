/*
 * Gathers pushes on a body and integrates them into motion. AddForce and AddTorque either add to a
 * stored acceleration, which the next Step applies over its dt, or change a velocity at once.
 * AddExplosionForce works out a direction and a strength and hands them to AddForce.
 */
#include "engine/scene/Rigidbody.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Engine.h"
#include "engine/scene/PhysicsWorld.h"

namespace engine {

void Rigidbody::OnCreate() {
    (void)PhysicsWorld::Of(GetEngine());
}

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
    // A mass of zero or less counts as 1, which avoids a division by zero.
    const float m = mass > 0 ? mass : 1.0f;
    switch (mode) {
        case ForceMode::Force:
            force_ += force / m;
            break;
        case ForceMode::Acceleration:
            force_ += force;
            break;
        case ForceMode::Impulse:
            if (!isKinematic) velocity += force / m;
            break;
        case ForceMode::VelocityChange:
            if (!isKinematic) velocity += force;
            break;
    }
}

void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
    const float m = mass > 0 ? mass : 1.0f;
    switch (mode) {
        case ForceMode::Force:
            torque_ += torque / m;
            break;
        case ForceMode::Acceleration:
            torque_ += torque;
            break;
        case ForceMode::Impulse:
            if (!isKinematic) angularVelocity += torque / m;
            break;
        case ForceMode::VelocityChange:
            if (!isKinematic) angularVelocity += torque;
            break;
    }
}

void Rigidbody::AddExplosionForce(float explosionForce, const glm::vec3& explosionPosition,
                                  float explosionRadius, float upwardsModifier, ForceMode mode) {
    // The lowered centre counts for the radius too: with a modifier of 4, a body 3 to the side has
    // an offset of (3, 4, 0) and a distance of 5, which in a radius of 10 halves the force.
    const glm::vec3 centre = explosionPosition - glm::vec3(0.0f, upwardsModifier, 0.0f);
    const glm::vec3 offset = GetTransform().Position() - centre;
    const float distance = glm::length(offset);
    if (explosionRadius > 0 && distance > explosionRadius) return;
    const float falloff = explosionRadius > 0 ? 1.0f - distance / explosionRadius : 1.0f;
    // A body at the centre itself is thrown straight up.
    const glm::vec3 direction = distance > 1e-5f ? offset / distance : glm::vec3(0, 1, 0);
    AddForce(direction * explosionForce * falloff, mode);
}

void Rigidbody::Step(float dt, const glm::vec3& gravity) {
    if (isKinematic || dt <= 0) {
        // Forces added while kinematic are dropped, so they don't burst out once the body turns
        // dynamic.
        force_ = torque_ = glm::vec3(0.0f);
        return;
    }
    velocity += (force_ + (useGravity ? gravity : glm::vec3(0.0f))) * dt;
    // Dividing keeps a drag of zero or more from reversing the velocity, however long the step: a
    // drag of 2 over 0.5 s halves it.
    velocity *= 1.0f / (1.0f + drag * dt);
    angularVelocity += torque_ * dt;
    angularVelocity *= 1.0f / (1.0f + angularDrag * dt);
    force_ = torque_ = glm::vec3(0.0f);

    Transform& t = GetTransform();
    t.SetPosition(t.Position() + velocity * dt);
    const float speed = glm::length(angularVelocity);
    // Skips the division by a speed near zero. The turn is multiplied on the left because its axis
    // is in world space.
    if (speed > 1e-6f)
        t.SetRotation(
            glm::normalize(glm::angleAxis(speed * dt, angularVelocity / speed) * t.Rotation()));
}

}  // namespace engine
