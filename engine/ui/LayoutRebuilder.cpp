#include "engine/ui/LayoutRebuilder.h"

#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

// Preferred size of an object's own content: its layout group, else its text.
bool PreferredOf(const GameObject& o, glm::vec2 current, glm::vec2& out) {
    for (auto* g : o.GetComponents<LayoutGroup>())
        if (g->Enabled()) {
            out = g->PreferredSize(current);
            return true;
        }
    if (auto* t = o.GetComponent<Text>(); t && t->Enabled()) {
        out = {t->PreferredWidth(), t->PreferredHeight(current.x)};
        return true;
    }
    return false;
}

}  // namespace

void LayoutRebuilder::Rebuild(GameObject& o, const RectFrame& parentFrame, bool isRootCanvas) {
    RectFrame frame = parentFrame;
    auto* rt = o.GetComponent<RectTransform>();
    if (isRootCanvas) {
        frame = o.GetComponent<Canvas>()->RootFrame();
    } else if (rt) {
        frame = RectTransform::ChildFrame(parentFrame, *rt);
        auto* fitter = o.GetComponent<ContentSizeFitter>();
        glm::vec2 preferred;
        if (fitter && fitter->Enabled() && PreferredOf(o, frame.size, preferred)) {
            // The fitted size replaces the anchored size: sizeDelta is what the anchors leave.
            const glm::vec2 anchored = parentFrame.size * (rt->anchorMax - rt->anchorMin);
            if (fitter->horizontalFit == FitMode::PreferredSize)
                rt->sizeDelta.x = preferred.x - anchored.x;
            if (fitter->verticalFit == FitMode::PreferredSize)
                rt->sizeDelta.y = preferred.y - anchored.y;
            frame = RectTransform::ChildFrame(parentFrame, *rt);
        }
    }
    for (auto* g : o.GetComponents<LayoutGroup>())
        if (g->Enabled()) g->Arrange(frame.size);
    for (auto* child : o.Children())
        if (child->ActiveInHierarchy()) Rebuild(*child, frame, false);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& root) {
    GameObject& o = root.Owner();
    const auto* canvas = o.GetComponent<Canvas>();
    const bool isRoot = canvas && canvas->IsRootCanvas();
    const RectFrame parent = o.Parent() ? RectTransform::FrameOf(*o.Parent())
                                        : RectTransform::ScreenFrame(o.GetEngine());
    Rebuild(o, parent, isRoot);
}

void LayoutRebuilder::RebuildAll(Engine& engine) {
    for (auto* c : engine.FindObjectsOfType<Canvas>())
        if (c->Enabled() && c->IsRootCanvas()) Rebuild(c->Owner(), c->RootFrame(), true);
}

}  // namespace engine
