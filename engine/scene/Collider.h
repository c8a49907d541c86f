#pragma once
// Simple colliders for ray and sphere casts and overlap tests: a sphere, and a box that turns
// with its object. Both are placed at the object's transform plus `center` and scaled by it.
#include <optional>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/scene/Ray.h"

namespace engine {

class Rigidbody;

// Where a cast first meets a collider.
struct ShapeHit {
    float distance = 0.0f;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
};

class Collider : public Component {
  public:
    glm::vec3 center{0.0f};  // local offset from the object's origin
    bool isTrigger = false;

    // The first contact of a sphere of `radius` (0: a ray) moving along `ray` within
    // `maxDistance`; none when it starts overlapping the collider.
    [[nodiscard]] virtual std::optional<ShapeHit> Cast(const Ray& ray, float radius,
                                                       float maxDistance) const = 0;
    [[nodiscard]] virtual glm::vec3 ClosestPoint(const glm::vec3& point) const = 0;
    [[nodiscard]] bool OverlapsSphere(const glm::vec3& centre, float radius) const;
    // The rigid body on this object or an ancestor, or null.
    [[nodiscard]] Rigidbody* AttachedRigidbody() const;
    [[nodiscard]] glm::vec3 WorldCenter() const;
};

class SphereCollider : public Collider {
  public:
    float radius = 0.5f;

    [[nodiscard]] float WorldRadius() const;
    [[nodiscard]] std::optional<ShapeHit> Cast(const Ray& ray, float castRadius,
                                               float maxDistance) const override;
    [[nodiscard]] glm::vec3 ClosestPoint(const glm::vec3& point) const override;
};

class BoxCollider : public Collider {
  public:
    glm::vec3 size{1.0f};

    [[nodiscard]] glm::vec3 WorldHalfExtents() const;
    // A sphere cast meets the box grown by the radius on every side (its rounded edges are
    // treated as square, so corner hits come slightly early).
    [[nodiscard]] std::optional<ShapeHit> Cast(const Ray& ray, float castRadius,
                                               float maxDistance) const override;
    [[nodiscard]] glm::vec3 ClosestPoint(const glm::vec3& point) const override;
};

}  // namespace engine
