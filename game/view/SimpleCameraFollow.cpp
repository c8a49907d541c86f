/*
 * Eases its owner towards an offset point of a target, turns it to a look point and drives the
 * field of view of a camera on the same object. OnStart snaps the state with RefreshInstant; after
 * that Refresh advances it from either OnUpdate or OnPhysicsStep, as followInPhysicsStep selects.
 * The smoothed position and rotation live in fields rather than being read back from the
 * transform, so shake can be added to the output alone. A per-engine slot holds the instance that
 * registered last.
 */
#include "game/view/SimpleCameraFollow.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/scene/Camera.h"
#include "engine/scene/Physics.h"

namespace zoofold {

namespace {

const glm::vec3 WorldUp{0, 1, 0};

// Per-engine registration of the class-level instance.
struct FollowInstance {
    engine::Handle<SimpleCameraFollow> instance;
};

// Critically damped approach of `current` to `goal` over about `smoothTime` seconds.
glm::vec3 SmoothDamp(glm::vec3 current, glm::vec3 goal, glm::vec3& velocity, float smoothTime,
                     float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const glm::vec3 change = current - goal;
    const glm::vec3 temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    glm::vec3 out = goal + (change + temp) * decay;
    // No overshoot past the goal.
    if (glm::dot(goal - current, out - goal) > 0) {
        out = goal;
        // `out` equals the goal here, so the velocity becomes zero and the next step starts from
        // rest.
        velocity = (out - goal) / std::max(dt, 1e-6f);
    }
    return out;
}

}  // namespace

glm::vec3 VectorSpace::GetOffset(const engine::Transform& t, const glm::vec3& offset) const {
    // For a target at the origin facing +x, the offset (0, 3, -6) gives (0, 3, -6) in global axes,
    // but (-6, 3, 0) with local xz: behind the target whichever way it turns.
    glm::vec3 p = xzAxis == Space::Local
                      ? t.Position() + t.Right() * offset.x + t.Forward() * offset.z
                      : t.Position() + glm::vec3(offset.x, 0, offset.z);
    p += (yAxis == Space::Local ? t.Up() : WorldUp) * offset.y;
    return p;
}

SimpleCameraFollow* SimpleCameraFollow::Instance(engine::Engine& engine) {
    if (auto* registered = engine.State<FollowInstance>().instance.Get()) return registered;
    return engine.FindObjectOfType<SimpleCameraFollow>(true);
}

void SimpleCameraFollow::OnCreate() { GetEngine().State<FollowInstance>().instance = this; }

void SimpleCameraFollow::OnDestroy() {
    auto& slot = GetEngine().State<FollowInstance>().instance;
    // An older camera may be destroyed after a newer one has registered; the newer one's entry
    // must survive that.
    if (slot.Get() == this) slot = nullptr;
}

glm::vec3 SimpleCameraFollow::CameraPosition(const engine::Transform& t) const {
    glm::vec3 p = offsetSpace.GetOffset(t, offset);
    if (!useRaycast) return p;
    // The layer is an index, not a mask: layer 3 becomes 8.
    const int mask = 1 << raycastLayer;
    engine::Engine& engine = GetEngine();
    if (!engine::Physics::CheckSphere(engine, p, raycastRadius, mask)) return p;
    engine::RaycastHit hit;
    // The sweep starts two radii above the point and ends two below: with a radius of 0.5, from 1
    // above to 1 below. On a hit the camera is set one radius over the contact point.
    if (engine::Physics::SphereCast(engine, p + WorldUp * (2.0f * raycastRadius), raycastRadius,
                                    -WorldUp, hit, 4.0f * raycastRadius, mask))
        p = hit.point + WorldUp * raycastRadius;
    return p;
}

glm::quat SimpleCameraFollow::LookRotation(const engine::Transform& t, const glm::vec3& from) const {
    glm::vec3 dir = lookOffsetSpace.GetOffset(t, lookOffset) - from;
    // With the look point on the camera there is no direction to normalise, so the last rotation
    // is kept.
    if (glm::length(dir) < 1e-6f) return rotation;
    dir = glm::normalize(dir);
    glm::vec3 up = WorldUp;
    // Looking straight up or down, the world's up is parallel to the view and gives no sideways
    // axis, so z replaces it.
    if (std::abs(glm::dot(dir, up)) > 0.9999f) up = {0, 0, 1};
    return glm::quatLookAtLH(dir, up);
}

void SimpleCameraFollow::ApplyFieldOfView() {
    if (auto* camera = Owner().GetComponent<engine::Camera>()) camera->fieldOfView = fieldOfView;
}

void SimpleCameraFollow::RefreshInstant(engine::GameObject* followed) {
    if (!followed) return;
    const engine::Transform& t = followed->GetTransform();
    position = CameraPosition(t);
    rotation = LookRotation(t, position);
    GetTransform().SetPosition(position);
    GetTransform().SetRotation(rotation);
    // Drops any field of view change still under way, so that the next Refresh does not resume it.
    targetFieldOfView = fieldOfView;
    ApplyFieldOfView();
}

void SimpleCameraFollow::Refresh(engine::GameObject* followed) {
    if (!followed) return;
    engine::Engine& engine = GetEngine();
    // Following and the shake's countdown use unscaled time and go on when game time is slowed;
    // the field of view below uses scaled time.
    const float udt = static_cast<float>(engine.GetTime().UnscaledDeltaTime());
    const engine::Transform& t = followed->GetTransform();
    if (!freezePosition) position = SmoothDamp(position, CameraPosition(t), velocity, speed, udt);
    // Aims from the position just smoothed, not from the one the camera is heading for.
    if (!freezeRotation)
        rotation = glm::slerp(rotation, LookRotation(t, position), std::clamp(udt * lookSpeed, 0.0f, 1.0f));
    // Shake goes into a copy; added to `position`, it would feed back into the smoothing.
    glm::vec3 applied = position;
    if (shakeTimeRemaining > 0) {
        shakeTimeRemaining = std::clamp(shakeTimeRemaining - udt, 0.0f, 1.0f);
        const float wave = std::sin(static_cast<float>(engine.GetTime().GameTime()) * shakeFrequency);
        // The swing shrinks in step with the time left: the SMALL preset, with 0.25 of its 0.5
        // seconds to go, has half its amplitude, 0.015.
        const float fade = shakeTime > 0 ? shakeTimeRemaining / shakeTime : 0.0f;
        applied += glm::vec3(1, 1, 1) * wave * shakeAmplitude * fade;
    }
    GetTransform().SetPosition(applied);
    GetTransform().SetRotation(rotation);
    const float dt = static_cast<float>(engine.GetTime().DeltaTime());
    fieldOfView += (targetFieldOfView - fieldOfView) * std::min(dt * fieldOfViewChangeSpeed, 1.0f);
    ApplyFieldOfView();
}

void SimpleCameraFollow::OnStart() { RefreshInstant(target.Get()); }

void SimpleCameraFollow::OnUpdate() {
    if (!followInPhysicsStep) Refresh(target.Get());
}

void SimpleCameraFollow::OnPhysicsStep() {
    if (followInPhysicsStep) Refresh(target.Get());
}

void SimpleCameraFollow::SetTargetFieldOfView(float fov) { targetFieldOfView = fov; }

void SimpleCameraFollow::SetTargetFieldOfView(float fov, float changeSpeed) {
    targetFieldOfView = fov;
    fieldOfViewChangeSpeed = changeSpeed;
}

void SimpleCameraFollow::Shake(float time, float frequency, float amplitude, float priority) {
    // Priority counts only while a shake is running: MEDIUM cannot interrupt LARGE, but a second
    // LARGE restarts it.
    if (shakeTimeRemaining > 0 && shakePriority > priority) return;
    shakeTime = time;
    shakeTimeRemaining = time;
    shakeFrequency = frequency;
    shakeAmplitude = amplitude;
    shakePriority = priority;
}

void SimpleCameraFollow::Shake(PresetShake preset) {
    const ShakePreset& p = PresetOf(preset);
    // ShakePreset stores amplitude before frequency, while Shake takes frequency first; keep the
    // order here.
    Shake(p.time, p.frequency, p.amplitude, p.priority);
}

}  // namespace zoofold
