/*
 * Finds the main camera and converts between world space and the pixels of a camera's target. The
 * conversions share one chain: TargetSize gives ProjectionMatrix its aspect, and that matrix times
 * ViewMatrix is applied forwards by WorldToScreenPoint and inverted by ScreenPointToRay, so both
 * must keep the same pixel convention. The matrices are rebuilt on each call, so a moved transform
 * or a new target takes effect at once.
 */
#include "engine/scene/Camera.h"

#include <atomic>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Engine.h"
#include "engine/scene/SceneRendering.h"
#include "engine/ui/Screen.h"

namespace engine {

Camera* Camera::Main(Engine& engine) {
    for (auto* c : engine.FindObjectsOfType<Camera>())
        if (c->Enabled() && c->isMainCamera) return c;
    return nullptr;
}

void Camera::OnCreate() {
    SceneRendering::Attach(GetEngine());
}

glm::ivec2 Camera::TargetSize() const {
    if (targetTexture) return {targetTexture->width, targetTexture->height};
    const Screen& screen = Screen::Of(GetEngine());
    return {screen.Width(), screen.Height()};
}

glm::mat4 Camera::ViewMatrix() const {
    // Forward is +Z in the engine; the view looks down +Z with +Y up, +X right.
    const Transform& t = GetTransform();
    const glm::vec3 eye = t.Position();
    return glm::lookAtLH(eye, eye + t.Forward(), t.Up());
}

glm::mat4 Camera::ProjectionMatrix() const {
    const glm::ivec2 size = TargetSize();
    const float aspect =
        size.y > 0 ? static_cast<float>(size.x) / static_cast<float>(size.y) : 1.0f;
    return glm::perspectiveLH(glm::radians(fieldOfView), aspect, nearClipPlane, farClipPlane);
}

// The ray starts on the near plane, not at the camera's position, so hit distances along it count
// from there. On a target 800 wide, x = 600 becomes 600 / 800 * 2 - 1 = 0.5.
Ray Camera::ScreenPointToRay(glm::vec2 point) const {
    const glm::ivec2 size = TargetSize();
    const glm::vec2 ndc{size.x > 0 ? point.x / static_cast<float>(size.x) * 2.0f - 1.0f : 0.0f,
                        size.y > 0 ? point.y / static_cast<float>(size.y) * 2.0f - 1.0f : 0.0f};
    const glm::mat4 inverse = glm::inverse(ProjectionMatrix() * ViewMatrix());
    glm::vec4 nearPoint = inverse * glm::vec4(ndc, -1.0f, 1.0f);  // depth runs -1 (near) to 1
    glm::vec4 farPoint = inverse * glm::vec4(ndc, 1.0f, 1.0f);
    nearPoint /= nearPoint.w;
    farPoint /= farPoint.w;
    Ray ray;
    ray.origin = glm::vec3(nearPoint);
    ray.direction = glm::normalize(glm::vec3(farPoint) - glm::vec3(nearPoint));
    return ray;
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    const glm::ivec2 size = TargetSize();
    glm::vec4 clip = ProjectionMatrix() * ViewMatrix() * glm::vec4(world, 1.0f);
    const float w = clip.w;
    // Here w is the depth along forward, negative behind the camera; near zero the division is
    // skipped to avoid infinite coordinates.
    if (std::abs(w) > 1e-6f) clip /= w;
    return {(clip.x + 1.0f) * 0.5f * static_cast<float>(size.x),
            (clip.y + 1.0f) * 0.5f * static_cast<float>(size.y), w};
}

std::shared_ptr<const Texture> CreateRenderTexture(int width, int height, std::string name) {
    static std::atomic<int> next{1};
    auto t = std::make_shared<Texture>();
    t->width = width < 1 ? 1 : width;
    t->height = height < 1 ? 1 : height;
    // The counter is shared by the whole process, so textures with equal names still get different
    // target ids.
    t->renderTarget = "rt" + std::to_string(next++);
    t->name = name.empty() ? t->renderTarget : std::move(name);
    return t;
}

}  // namespace engine
