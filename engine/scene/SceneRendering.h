#pragma once
// The scene layer's part of each draw list: one view per enabled camera (by depth) and, for
// each, the meshes and particles on the layers it sees. Attaches itself to the render host when
// the first camera or renderer is created.
#include "engine/core/Engine.h"
#include "engine/render/DrawList.h"
#include "engine/render/RenderHost.h"

namespace engine {

class SceneRendering {
  public:
    // Registers the scene source on `engine`'s render host once.
    static void Attach(Engine& engine);

    SceneRendering() = default;
    ~SceneRendering();
    SceneRendering(const SceneRendering&) = delete;
    SceneRendering& operator=(const SceneRendering&) = delete;

    // Appends the cameras and what they see to `out`.
    static void Collect(Engine& engine, DrawList& out);

  private:
    Engine* engine_ = nullptr;
    CallbackToken token_;
};

}  // namespace engine
