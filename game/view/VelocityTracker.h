#pragma once
// Measures how fast a transform moves and turns between calls of Update, and keeps smoothed
// values: linear velocity, the pitch rate (up turning around right) and the yaw rate (forward
// turning around up), in units and radians per second.
#include <glm/vec3.hpp>

#include "engine/core/Transform.h"

namespace zoofold {

class VelocityTracker {
  public:
    explicit VelocityTracker(const engine::Transform& tracked);

    float smoothingTime = 5.0f;

    glm::vec3 velocity{0.0f};
    float pitchRate = 0.0f;
    float yawRate = 0.0f;
    glm::vec3 smoothVelocity{0.0f};
    float smoothPitchRate = 0.0f;
    float smoothYawRate = 0.0f;

    // One measurement over `smoothDeltaTime` seconds; ignored unless positive.
    void Update(float smoothDeltaTime);
    void ResetVelocity();

    // Signed angle in radians of `v` around `axis`, measured from `forward`.
    [[nodiscard]] static float SignedAngle(const glm::vec3& v, const glm::vec3& axis,
                                           const glm::vec3& forward, bool clockwise = false);

  private:
    void Remember();

    const engine::Transform* tracked_;
    glm::vec3 lastPosition_{0.0f};
    glm::vec3 lastUp_{0, 1, 0};
    glm::vec3 lastForward_{0, 0, 1};
};

}  // namespace zoofold
