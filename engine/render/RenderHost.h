#pragma once
// Holds the engine's renderer. With one attached, the draw list is built after every late
// update (scene sources first, then the UI) and handed to it, or only when a picture is asked
// for (on demand); without one (headless) nothing is built.
#include <cstdint>
#include <filesystem>
#include <functional>

#include "engine/core/Engine.h"
#include "engine/render/DrawList.h"
#include "engine/render/IRenderer.h"

namespace engine {

// When an attached renderer draws.
enum class RenderMode {
    EveryFrame,  // after each frame's late update
    OnDemand,    // only for screenshots and RenderNow
};

class RenderHost {
  public:
    using SceneSource = std::function<void(DrawList&)>;

    [[nodiscard]] static RenderHost& Of(Engine& engine);

    RenderHost() = default;
    ~RenderHost();
    RenderHost(const RenderHost&) = delete;
    RenderHost& operator=(const RenderHost&) = delete;

    // Not owned; null detaches (headless). The renderer must outlive its attachment.
    void SetRenderer(IRenderer* renderer, RenderMode mode = RenderMode::EveryFrame);
    [[nodiscard]] IRenderer* Renderer() const noexcept { return renderer_; }
    [[nodiscard]] RenderMode Mode() const noexcept { return mode_; }
    [[nodiscard]] bool Headless() const noexcept { return renderer_ == nullptr; }

    // Adds cameras and meshes to each list (the scene layer registers itself here).
    CallbackToken AddSceneSource(SceneSource source) {
        return sceneSources_.Add(std::move(source));
    }
    bool RemoveSceneSource(CallbackToken token) { return sceneSources_.Remove(token); }

    // Builds the list for the engine's current state, layouts rebuilt first.
    void Build(DrawList& out);
    [[nodiscard]] DrawList Build();
    // The list handed to the renderer last.
    [[nodiscard]] const DrawList& LastDrawList() const noexcept { return last_; }
    [[nodiscard]] std::int64_t FramesRendered() const noexcept { return framesRendered_; }

    // Builds the list for the engine's current state and has the renderer draw it now; false
    // without a renderer.
    bool RenderNow();
    // Asks the renderer for a PNG of the last frame (on demand: of the current state, drawn
    // first); false without a renderer or on failure.
    [[nodiscard]] bool Screenshot(const std::filesystem::path& path);

  private:
    void OnFrameReady();

    Engine* engine_ = nullptr;
    IRenderer* renderer_ = nullptr;
    RenderMode mode_ = RenderMode::EveryFrame;
    CallbackToken hook_;
    CallbackList<DrawList&> sceneSources_;
    DrawList last_;
    std::int64_t framesRendered_ = 0;
};

}  // namespace engine
