#include "engine/render/RenderHost.h"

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

void RenderHost::SetRenderer(IRenderer* renderer) {
    if (!engine_) return;  // only hosts reached through Of() belong to an engine
    renderer_ = renderer;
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
    LayoutRebuilder::RebuildAll(*engine_);
    AppendUiItems(*engine_, out.ui);
}

DrawList RenderHost::Build() {
    DrawList list;
    Build(list);
    return list;
}

void RenderHost::OnFrameReady() {
    if (!renderer_) return;
    Build(last_);
    renderer_->Render(last_);
    ++framesRendered_;
}

bool RenderHost::Screenshot(const std::filesystem::path& path) {
    return renderer_ && renderer_->Screenshot(path);
}

}  // namespace engine
