/*
 * Runs scene queries by going through the engine's colliders and testing each enabled one whose
 * layer is in the mask. Raycast, RaycastAll and SphereCast share CastAll, which returns sorted
 * hits, so the single-hit forms take the first; CheckSphere asks OverlapSphere whether it found
 * anything. Trigger colliders are reported like the others, and callers can tell them apart by the
 * collider in the result.
 */
#include "engine/scene/Physics.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/scene/Layers.h"

namespace engine {

namespace {

std::vector<RaycastHit> CastAll(Engine& engine, const glm::vec3& origin, float radius,
                                const glm::vec3& direction, float maxDistance, int layerMask) {
    std::vector<RaycastHit> hits;
    const float length = glm::length(direction);
    // A direction without length cannot be normalised, so it counts as hitting nothing.
    if (length < 1e-8f || maxDistance < 0) return hits;
    // The shapes' cast code needs a unit direction; it also makes maxDistance and the hit
    // distances world units, whatever the length of the vector passed in.
    const Ray ray{origin, direction / length};
    for (auto* collider : engine.FindObjectsOfType<Collider>()) {
        if (!collider->Enabled() || !InMask(layerMask, collider->Owner().Layer())) continue;
        if (auto shape = collider->Cast(ray, radius, maxDistance))
            hits.push_back({shape->point, shape->normal, shape->distance, collider});
    }
    // A stable sort keeps colliders at equal distance in the order the engine listed them.
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
        return a.distance < b.distance;
    });
    return hits;
}

}  // namespace

// On a miss `hit` is left as the caller passed it, so read it only after a true result.
bool Physics::Raycast(Engine& engine, const glm::vec3& origin, const glm::vec3& direction,
                      RaycastHit& hit, float maxDistance, int layerMask) {
    auto hits = CastAll(engine, origin, 0.0f, direction, maxDistance, layerMask);
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

std::vector<RaycastHit> Physics::RaycastAll(Engine& engine, const glm::vec3& origin,
                                            const glm::vec3& direction, float maxDistance,
                                            int layerMask) {
    return CastAll(engine, origin, 0.0f, direction, maxDistance, layerMask);
}

bool Physics::SphereCast(Engine& engine, const glm::vec3& origin, float radius,
                         const glm::vec3& direction, RaycastHit& hit, float maxDistance,
                         int layerMask) {
    // A negative radius is cast as a plain ray. For larger radii the hit distance is the travel of
    // the sphere's centre, not the distance to the contact point.
    auto hits = CastAll(engine, origin, radius < 0 ? 0 : radius, direction, maxDistance, layerMask);
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

bool Physics::CheckSphere(Engine& engine, const glm::vec3& position, float radius, int layerMask) {
    return !OverlapSphere(engine, position, radius, layerMask).empty();
}

// Unlike the casts, this also finds colliders that already contain the position.
std::vector<Collider*> Physics::OverlapSphere(Engine& engine, const glm::vec3& position,
                                              float radius, int layerMask) {
    std::vector<Collider*> out;
    for (auto* collider : engine.FindObjectsOfType<Collider>())
        if (collider->Enabled() && InMask(layerMask, collider->Owner().Layer()) &&
            collider->OverlapsSphere(position, radius))
            out.push_back(collider);
    return out;
}

}  // namespace engine
