#pragma once
// Position, rotation and scale of an object relative to its parent.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale{1.0f};

    [[nodiscard]] GameObject& Owner() const noexcept { return *owner_; }
    [[nodiscard]] Transform* Parent() const noexcept;

    [[nodiscard]] glm::mat4 LocalMatrix() const;
    [[nodiscard]] glm::mat4 WorldMatrix() const;
    [[nodiscard]] glm::vec3 Position() const;
    [[nodiscard]] glm::quat Rotation() const;
    [[nodiscard]] glm::vec3 LossyScale() const;
    void SetPosition(const glm::vec3& world);
    void SetRotation(const glm::quat& world);

    [[nodiscard]] glm::vec3 Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
    [[nodiscard]] glm::vec3 Right() const { return Rotation() * glm::vec3(1, 0, 0); }
    [[nodiscard]] glm::vec3 Up() const { return Rotation() * glm::vec3(0, 1, 0); }
    void LookAt(const glm::vec3& target, const glm::vec3& up = {0, 1, 0});
    // Rotates by `eulerDegrees` (x, then y, then z) in local or world space.
    void Rotate(const glm::vec3& eulerDegrees, bool worldSpace = false);
    void RotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees);

private:
    GameObject* owner_;
};

}  // namespace engine
