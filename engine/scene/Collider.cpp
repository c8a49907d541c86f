/*
 * Answers casts and overlap tests for spheres and boxes in world space. Both Cast methods grow the
 * shape by the cast radius and then treat the moving sphere as a ray, which turns two problems
 * into one. ClosestPoint works on the shape at its real size; OverlapsSphere is built on it, and
 * the box cast uses it to bring the contact back to the surface.
 */
#include "engine/scene/Collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/GameObject.h"
#include "engine/scene/Rigidbody.h"

namespace engine {

namespace {

float MaxAbs(const glm::vec3& v) {
    return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
}

}  // namespace

glm::vec3 Collider::WorldCenter() const {
    return glm::vec3(GetTransform().WorldMatrix() * glm::vec4(center, 1.0f));
}

bool Collider::OverlapsSphere(const glm::vec3& centre, float radius) const {
    const glm::vec3 d = ClosestPoint(centre) - centre;
    return glm::dot(d, d) <= radius * radius;
}

Rigidbody* Collider::AttachedRigidbody() const {
    return Owner().GetComponentInParent<Rigidbody>();
}

// ---------------------------------------------------------------- sphere

float SphereCollider::WorldRadius() const {
    // A sphere stays a sphere under uneven scale by taking the largest axis: radius 0.5 at scale
    // (1, -3, 2) gives 1.5.
    return radius * MaxAbs(GetTransform().LossyScale());
}

// Solves t * t + 2bt + q = 0 for the nearer root, which holds only for a ray direction of unit
// length. From (0, 0, -5) along +Z to a sphere of grown radius 1 at the origin, b = -5, q = 24 and
// disc = 1, so t = 4.
std::optional<ShapeHit> SphereCollider::Cast(const Ray& ray, float castRadius,
                                             float maxDistance) const {
    const glm::vec3 c = WorldCenter();
    const float r = WorldRadius() + castRadius;
    const glm::vec3 m = ray.origin - c;
    const float b = glm::dot(m, ray.direction);
    const float q = glm::dot(m, m) - r * r;
    if (q <= 0) return std::nullopt;  // starts inside
    if (b > 0) return std::nullopt;   // moving away
    const float disc = b * b - q;
    if (disc < 0) return std::nullopt;
    const float t = -b - std::sqrt(disc);
    if (t < 0 || t > maxDistance) return std::nullopt;
    const glm::vec3 at = ray.GetPoint(t);
    ShapeHit hit;
    hit.distance = t;
    hit.normal = glm::normalize(at - c);
    // The contact lies on the real sphere, while `distance` is how far the centre of the cast
    // sphere travelled.
    hit.point = c + hit.normal * WorldRadius();
    return hit;
}

glm::vec3 SphereCollider::ClosestPoint(const glm::vec3& point) const {
    const glm::vec3 c = WorldCenter();
    const glm::vec3 d = point - c;
    const float len = glm::length(d);
    const float r = WorldRadius();
    // A point inside is its own closest point, so an overlap test sees distance zero.
    if (len <= r) return point;
    return c + d / len * r;
}

// ---------------------------------------------------------------- box

glm::vec3 BoxCollider::WorldHalfExtents() const {
    // The absolute value keeps mirrored scales from giving negative extents, which would swap the
    // clamp limits in ClosestPoint.
    return glm::abs(size * GetTransform().LossyScale()) * 0.5f;
}

// Works in the box's own axes, where each pair of faces bounds an interval of t; the ray is inside
// the box where all three intervals overlap. The latest entry is the hit, and its axis gives the
// normal.
std::optional<ShapeHit> BoxCollider::Cast(const Ray& ray, float castRadius,
                                          float maxDistance) const {
    const glm::quat rotation = GetTransform().Rotation();
    const glm::quat inverse = glm::inverse(rotation);
    const glm::vec3 c = WorldCenter();
    const glm::vec3 half = WorldHalfExtents() + glm::vec3(castRadius);
    const glm::vec3 o = inverse * (ray.origin - c);
    const glm::vec3 d = inverse * ray.direction;

    float tEnter = -std::numeric_limits<float>::infinity();
    float tExit = std::numeric_limits<float>::infinity();
    int enterAxis = -1;
    float enterSign = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to these faces never crosses them: it misses if it runs outside them,
        // otherwise this axis sets no limit.
        if (std::abs(d[axis]) < 1e-8f) {
            if (o[axis] < -half[axis] || o[axis] > half[axis]) return std::nullopt;
            continue;
        }
        // With half = 0.5, o = -5 and d = 1 the ray enters at t0 = 4.5 and leaves at t1 = 5.5.
        float t0 = (-half[axis] - o[axis]) / d[axis];
        float t1 = (half[axis] - o[axis]) / d[axis];
        float sign = -1.0f;  // entering through the negative face
        if (t0 > t1) {
            std::swap(t0, t1);
            sign = 1.0f;
        }
        if (t0 > tEnter) {
            tEnter = t0;
            enterAxis = axis;
            enterSign = sign;
        }
        tExit = std::min(tExit, t1);
        if (tEnter > tExit) return std::nullopt;
    }
    if (enterAxis < 0 || tEnter < 0 || tEnter > maxDistance) return std::nullopt;  // inside
    glm::vec3 localNormal{0.0f};
    localNormal[enterAxis] = enterSign;
    ShapeHit hit;
    hit.distance = tEnter;
    hit.normal = rotation * localNormal;
    hit.point = ClosestPoint(ray.GetPoint(tEnter));
    return hit;
}

glm::vec3 BoxCollider::ClosestPoint(const glm::vec3& point) const {
    const glm::quat rotation = GetTransform().Rotation();
    const glm::vec3 c = WorldCenter();
    const glm::vec3 half = WorldHalfExtents();
    const glm::vec3 local = glm::inverse(rotation) * (point - c);
    return c + rotation * glm::clamp(local, -half, half);
}

}  // namespace engine
