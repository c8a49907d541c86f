#pragma once
// A camera that follows a target at an offset and looks at a point near it, smoothing position
// and rotation, kept above obstacles by a sphere cast, and shaken on request (free values or
// presets). The latest one created is the class-level instance.
#include <array>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"

namespace zoofold {

enum class Space { Global = 0, Local = 1 };

// How an offset is read: its horizontal and its vertical part each in world or target axes.
struct VectorSpace {
    Space xzAxis = Space::Global;
    Space yAxis = Space::Global;

    // The point at `offset` from `t`; `t` is not changed.
    [[nodiscard]] glm::vec3 GetOffset(const engine::Transform& t, const glm::vec3& offset) const;
};

enum class PresetShake { SMALL = 0, MEDIUM = 1, LARGE = 2, NUKE = 3 };

struct ShakePreset {
    float time;
    float amplitude;
    float frequency;
    float priority;
};

class SimpleCameraFollow : public engine::Component {
  public:
    static constexpr std::array<ShakePreset, 4> Presets{{
        {0.5f, 0.03f, 45.0f, 1.0f},
        {0.65f, 0.1f, 40.0f, 2.0f},
        {0.8f, 0.3f, 35.0f, 3.0f},
        {1.0f, 0.45f, 35.0f, 4.0f},
    }};
    [[nodiscard]] static constexpr const ShakePreset& PresetOf(PresetShake preset) {
        return Presets[static_cast<std::size_t>(preset)];
    }

    engine::Handle<engine::GameObject> target;
    glm::vec3 offset{0, 3, -6};
    VectorSpace offsetSpace;
    glm::vec3 lookOffset{0, 1, 0};
    VectorSpace lookOffsetSpace;
    float fieldOfView = 60.0f;
    float fieldOfViewChangeSpeed = 5.0f;
    bool followInPhysicsStep = false;
    float speed = 5.0f;      // smoothing time of the position
    float lookSpeed = 5.0f;  // approach rate of the rotation
    bool freezePosition = false;
    bool freezeRotation = false;
    bool useRaycast = false;
    int raycastLayer = 0;
    float raycastRadius = 0.5f;

    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 velocity{0.0f};
    float targetFieldOfView = 60.0f;

    float shakeTime = 0.0f;
    float shakeTimeRemaining = 0.0f;
    float shakeAmplitude = 0.0f;
    float shakeFrequency = 0.0f;
    float shakePriority = 0.0f;

    // The registered instance, else the first one among the loaded objects, else null.
    [[nodiscard]] static SimpleCameraFollow* Instance(engine::Engine& engine);

    // Where the camera wants to be for `t`: the offset point, lifted over obstacles.
    [[nodiscard]] glm::vec3 CameraPosition(const engine::Transform& t) const;
    void RefreshInstant(engine::GameObject* followed);
    void Refresh(engine::GameObject* followed);
    void SetTargetFieldOfView(float fov);
    void SetTargetFieldOfView(float fov, float changeSpeed);
    void Shake(float time, float frequency, float amplitude, float priority);
    void Shake(PresetShake preset);

  protected:
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnPhysicsStep() override;
    void OnDestroy() override;

  private:
    [[nodiscard]] glm::quat LookRotation(const engine::Transform& t, const glm::vec3& from) const;
    void ApplyFieldOfView();
};

}  // namespace zoofold
