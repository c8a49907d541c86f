/*
 * Converts between the stored local pose and world space. World values are computed on demand by
 * recursing through the parents and nothing is cached, so each read costs more the deeper the
 * object sits. The setters go the other way, undoing the parent's world transform and storing a
 * local value.
 */
#include "engine/core/Transform.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "engine/core/GameObject.h"

namespace engine {

Transform* Transform::Parent() const noexcept {
    auto* p = owner_->Parent();
    return p ? &p->GetTransform() : nullptr;
}

glm::mat4 Transform::LocalMatrix() const {
    // Applied right to left: scale, then rotation, then translation.
    return glm::translate(glm::mat4(1.0f), localPosition) * glm::mat4_cast(localRotation) *
           glm::scale(glm::mat4(1.0f), localScale);
}

glm::mat4 Transform::WorldMatrix() const {
    auto* p = Parent();
    return p ? p->WorldMatrix() * LocalMatrix() : LocalMatrix();
}

glm::vec3 Transform::Position() const {
    auto* p = Parent();
    // An object's own rotation and scale don't move its origin, so the parent's matrix suffices.
    return p ? glm::vec3(p->WorldMatrix() * glm::vec4(localPosition, 1.0f)) : localPosition;
}

glm::quat Transform::Rotation() const {
    auto* p = Parent();
    return p ? p->Rotation() * localRotation : localRotation;
}

glm::vec3 Transform::LossyScale() const {
    auto* p = Parent();
    return p ? p->LossyScale() * localScale : localScale;
}

void Transform::SetPosition(const glm::vec3& world) {
    auto* p = Parent();
    // Needs an invertible parent matrix, so no zero scale above. With a parent at x = 10 and scale
    // 2, world x = 14 is stored as 2.
    localPosition = p ? glm::vec3(glm::inverse(p->WorldMatrix()) * glm::vec4(world, 1.0f)) : world;
}

void Transform::SetRotation(const glm::quat& world) {
    auto* p = Parent();
    localRotation = p ? glm::inverse(p->Rotation()) * world : world;
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& up) {
    glm::vec3 dir = target - Position();
    if (glm::length(dir) < 1e-6f) return;
    dir = glm::normalize(dir);
    glm::vec3 u = up;
    // A direction parallel to `up` leaves the roll undefined, as when looking straight up with the
    // default, so Z takes over.
    if (std::abs(glm::dot(dir, glm::normalize(u))) > 0.9999f) u = {0, 0, 1};
    // quatLookAt looks down -Z; our forward is +Z.
    SetRotation(glm::quatLookAtLH(dir, u));
}

void Transform::Rotate(const glm::vec3& eulerDegrees, bool worldSpace) {
    const glm::quat q = glm::quat(glm::radians(eulerDegrees));
    // Multiplying on the left turns about world axes, on the right about the object's own.
    if (worldSpace)
        SetRotation(q * Rotation());
    else
        localRotation = localRotation * q;
}

void Transform::RotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees) {
    const glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    // Swings the offset from the pivot: 90 degrees about Y through the origin takes (1, 0, 0) to
    // (0, 0, -1).
    SetPosition(point + q * (Position() - point));
    SetRotation(q * Rotation());
}

}  // namespace engine
