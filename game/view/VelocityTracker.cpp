/*
 * Compares the transform's pose with the one remembered from the last accepted update, divides by
 * the elapsed time, then moves the smoothed values towards the new rates. The transform is held by
 * pointer and must outlive the tracker.
 */
#include "game/view/VelocityTracker.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace zoofold {

VelocityTracker::VelocityTracker(const engine::Transform& tracked) : tracked_(&tracked) { Remember(); }

void VelocityTracker::Remember() {
    lastPosition_ = tracked_->Position();
    lastUp_ = tracked_->Up();
    lastForward_ = tracked_->Forward();
}

// With a unit axis, `along` is the part of `forward` perpendicular to it. For axis +Y and forward
// +Z, a `v` of +X gives +90 degrees, or -90 when clockwise.
float VelocityTracker::SignedAngle(const glm::vec3& v, const glm::vec3& axis,
                                   const glm::vec3& forward, bool clockwise) {
    const glm::vec3 right = clockwise ? glm::cross(forward, axis) : glm::cross(axis, forward);
    const glm::vec3 along = glm::cross(axis, glm::cross(forward, axis));
    return std::atan2(glm::dot(v, right), glm::dot(v, along));
}

void VelocityTracker::Update(float smoothDeltaTime) {
    // Written as a negation so that NaN is refused too; the remembered pose stays, so the next
    // update covers this movement as well.
    if (!(smoothDeltaTime > 0)) return;
    const float dt = smoothDeltaTime;
    const glm::vec3 up = tracked_->Up();
    const glm::vec3 forward = tracked_->Forward();
    velocity = (tracked_->Position() - lastPosition_) / dt;
    // The angle is that of the old direction seen from the new one, so its sign is opposite to the
    // turn from old to new.
    pitchRate = SignedAngle(lastUp_, tracked_->Right(), up) / dt;
    yawRate = SignedAngle(lastForward_, up, forward) / dt;
    Remember();
    // A larger `smoothingTime` follows faster: at 5, a step of 0.02 s closes a tenth of the gap.
    // The cap stops long steps from overshooting.
    const float k = std::min(dt * smoothingTime, 1.0f);
    smoothVelocity += (velocity - smoothVelocity) * k;
    smoothPitchRate += (pitchRate - smoothPitchRate) * k;
    smoothYawRate += (yawRate - smoothYawRate) * k;
}

void VelocityTracker::ResetVelocity() {
    velocity = smoothVelocity = glm::vec3(0.0f);
    pitchRate = yawRate = smoothPitchRate = smoothYawRate = 0.0f;
}

}  // namespace zoofold
