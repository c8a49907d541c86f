#pragma once
// Scene queries against the colliders of active objects: ray casts, sphere casts and sphere
// overlaps, filtered by a layer mask. Like the casts of most engines, a cast ignores colliders
// it starts inside.
#include <limits>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Engine.h"
#include "engine/scene/Collider.h"

namespace engine {

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
};

class Physics {
  public:
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr int AllLayers = ~0;

    Physics() = delete;

    // The nearest hit along the ray; false when nothing is hit.
    static bool Raycast(Engine& engine, const glm::vec3& origin, const glm::vec3& direction,
                        RaycastHit& hit, float maxDistance = Infinity, int layerMask = AllLayers);
    // Every hit along the ray, nearest first.
    [[nodiscard]] static std::vector<RaycastHit> RaycastAll(Engine& engine, const glm::vec3& origin,
                                                            const glm::vec3& direction,
                                                            float maxDistance = Infinity,
                                                            int layerMask = AllLayers);
    // The nearest collider that a sphere of `radius` meets moving along `direction`.
    static bool SphereCast(Engine& engine, const glm::vec3& origin, float radius,
                           const glm::vec3& direction, RaycastHit& hit,
                           float maxDistance = Infinity, int layerMask = AllLayers);
    // True when a sphere overlaps some collider.
    [[nodiscard]] static bool CheckSphere(Engine& engine, const glm::vec3& position, float radius,
                                          int layerMask = AllLayers);
    [[nodiscard]] static std::vector<Collider*> OverlapSphere(Engine& engine,
                                                              const glm::vec3& position,
                                                              float radius,
                                                              int layerMask = AllLayers);
};

}  // namespace engine
