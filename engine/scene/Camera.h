#pragma once
// A camera: while enabled on an active object it adds a view to each frame's draw list, with
// the meshes of the layers it sees. It draws to the screen, or into its target render texture.
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/render/Texture.h"
#include "engine/scene/Ray.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class Camera : public Component {
  public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    // Lower depths draw first.
    int depth = 0;
    int cullingMask = ~0;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    bool clearDepthOnly = false;
    // The camera that Main() returns (the first enabled one so marked).
    bool isMainCamera = false;
    // Null: the screen.
    std::shared_ptr<const Texture> targetTexture;

    // The first enabled main camera on an active object, or null.
    [[nodiscard]] static Camera* Main(Engine& engine);

    // Pixel size of what the camera draws into.
    [[nodiscard]] glm::ivec2 TargetSize() const;
    [[nodiscard]] glm::mat4 ViewMatrix() const;
    [[nodiscard]] glm::mat4 ProjectionMatrix() const;
    // A ray from the camera through a point of its target, in pixels from the bottom left.
    [[nodiscard]] Ray ScreenPointToRay(glm::vec2 point) const;
    // The pixel position of a world point on the camera's target (z: distance along forward).
    [[nodiscard]] glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;

  protected:
    void OnCreate() override;
};

// A render target of `width` x `height` for a camera; the renderer keeps its pixels.
[[nodiscard]] std::shared_ptr<const Texture> CreateRenderTexture(int width, int height,
                                                                 std::string name = {});

}  // namespace engine
