#pragma once
// Everything a renderer draws for one frame: the views of enabled cameras with the mesh items
// they see, then the UI over them, back to front.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class GameObject;

// One enabled camera, in the order cameras draw (lower depth first).
struct CameraView {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    Color clearColor{0.19f, 0.30f, 0.47f, 1.0f};
    bool clearDepthOnly = false;
    // Null: the screen; otherwise the render texture this camera draws into.
    std::shared_ptr<const Texture> targetTexture;
    Rect viewport{0, 0, 1, 1};  // fraction of the target
    int depth = 0;
    int cullingMask = ~0;  // layers the camera sees
};

// A mesh drawn by one camera.
struct MeshItem {
    std::string mesh;                     // mesh id (MeshLibrary)
    std::shared_ptr<const Mesh> meshRef;  // or mesh data owned by the scene layer
    glm::mat4 world{1.0f};
    Color color = Color::White();
    std::string texture;
    std::shared_ptr<const Texture> textureRef;
    int camera = 0;  // index into DrawList::cameras
};

enum class UiItemKind { Quad, Text };

// How a quad is cut by its fill amount. Horizontal and vertical fills arrive already cut (rect
// and uv); radial fills are left to the renderer.
enum class FillMethod { None, Horizontal, Vertical, Radial360 };

// One UI quad or text, in screen pixels with the origin at the bottom left.
struct UiItem {
    UiItemKind kind = UiItemKind::Quad;
    Rect rect;
    Color color = Color::White();  // canvas group alpha already applied
    bool clipped = false;
    Rect clip;  // when clipped: draw only inside this rectangle
    // The object that produced the item; valid while the frame it was built in is rendered.
    const GameObject* source = nullptr;

    // Quad: a sprite id, or a texture (null and empty sprite: a plain colour).
    std::string sprite;
    std::shared_ptr<const Texture> texture;
    Rect uv{0, 0, 1, 1};  // part of the picture, origin at its bottom left
    FillMethod fill = FillMethod::None;
    float fillAmount = 1.0f;
    bool fillClockwise = true;

    // Text: the string, its size in pixels, alignment inside rect.
    std::string text;
    float fontSize = 0;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool bold = false;
    bool wrap = true;
};

// The directional light of the scene: lit colour = colour x (ambient + intensity x cos).
struct SceneLight {
    glm::vec3 direction{-0.32f, -0.77f, 0.55f};  // the way the light travels, world space
    Color color = Color::White();
    float intensity = 0.7f;
    float ambient = 0.45f;
};

// The whole frame.
struct DrawList {
    std::vector<CameraView> cameras;
    SceneLight light;
    std::vector<MeshItem> meshes;
    std::vector<UiItem> ui;  // back to front
    int screenWidth = 0;
    int screenHeight = 0;
    std::int64_t frame = 0;

    void Clear() {
        cameras.clear();
        meshes.clear();
        ui.clear();
        light = SceneLight{};
    }
};

// Whether two UI items draw the same pixels (the producing object aside).
[[nodiscard]] bool SameLook(const UiItem& a, const UiItem& b) noexcept;
// Whether two UI lists draw the same pixels.
[[nodiscard]] bool SameUi(const std::vector<UiItem>& a, const std::vector<UiItem>& b) noexcept;
// Whether two mesh items draw the same pixels.
[[nodiscard]] bool SameLook(const MeshItem& a, const MeshItem& b) noexcept;
// Whether two lists look at their meshes alike: same size, cameras and light.
[[nodiscard]] bool SameView(const DrawList& a, const DrawList& b) noexcept;
// Whether two lists draw the same frame: same size, cameras, light, meshes and UI.
[[nodiscard]] bool SameFrame(const DrawList& a, const DrawList& b) noexcept;

}  // namespace engine
