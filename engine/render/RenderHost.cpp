#include "engine/render/RenderHost.h"

#include "engine/render/TextureRequests.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiTraversal.h"

namespace engine {

RenderHost& RenderHost::Of(Engine& engine) {
    auto& host = engine.State<RenderHost>();
    host.engine_ = &engine;
    return host;
}

RenderHost::~RenderHost() {
    if (engine_ && hook_) engine_->AfterLateUpdate.Remove(hook_);
}

void RenderHost::SetRenderer(IRenderer* renderer, RenderMode mode) {
    if (!engine_) return;  // only hosts reached through Of() belong to an engine
    renderer_ = renderer;
    mode_ = mode;
    if (renderer_ && !hook_) {
        hook_ = engine_->AfterLateUpdate.Add([this] { OnFrameReady(); });
    } else if (!renderer_ && hook_) {
        engine_->AfterLateUpdate.Remove(hook_);
        hook_ = {};
        last_.Clear();
    }
}

void RenderHost::Build(DrawList& out) {
    out.Clear();
    const Screen& screen = Screen::Of(*engine_);
    out.screenWidth = screen.Width();
    out.screenHeight = screen.Height();
    out.frame = engine_->GetTime().FrameCount();
    sceneSources_.Raise(out);
    LayoutRebuilder::RebuildDirty(*engine_);
    AppendUiItems(*engine_, out.ui);
}

DrawList RenderHost::Build() {
    DrawList list;
    Build(list);
    return list;
}

void RenderHost::OnFrameReady() {
    if (mode_ == RenderMode::EveryFrame) {
        RenderNow();
        return;
    }
    // Drawn only on demand: the walk still runs each frame while pictures wait to be first
    // shown, so that they are ready when a picture is asked for.
    if (TextureRequests::Of(*engine_).Waiting()) {
        LayoutRebuilder::RebuildDirty(*engine_);
        (void)CollectUi(*engine_);
    }
}

bool RenderHost::RenderNow() {
    if (!renderer_) return false;
    Build(last_);
    renderer_->Render(last_);
    ++framesRendered_;
    return true;
}

bool RenderHost::Screenshot(const std::filesystem::path& path) {
    if (!renderer_) return false;
    if (mode_ == RenderMode::OnDemand) RenderNow();
    return renderer_->Screenshot(path);
}

}  // namespace engine
