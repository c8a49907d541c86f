/*
 * Turns anchors, pivot, position and size into frames on the screen, and reports changes to the
 * layout. Setters that change a value call SizeChanged or PlaceChanged, which mark different
 * amounts of work. Frames are not stored: FrameOf recomputes them from the top of the hierarchy
 * down, applying ChildFrame at each rectangle.
 */
#include "engine/ui/RectTransform.h"

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/Screen.h"

namespace engine {

// An axis scaled to zero maps to 0 instead of dividing by zero.
glm::vec2 RectFrame::ToLocal(glm::vec2 screen) const noexcept {
    const glm::vec2 d = screen - origin;
    return {scale.x != 0 ? d.x / scale.x : 0.0f, scale.y != 0 ? d.y / scale.y : 0.0f};
}

void RectTransform::SizeChanged() {
    LayoutRebuilder::MarkLayoutDirty(Owner());
}

void RectTransform::PlaceChanged() {
    // Where a rectangle sits inside its parent leaves its own layout as it was.
    LayoutRebuilder::MarkPlacementChanged(Owner());
}

void RectTransform::SetAnchorMin(glm::vec2 v) {
    // Anchors count as size, since the box they span is part of it.
    if (Change(anchorMin_, v)) SizeChanged();
}

void RectTransform::SetAnchorMax(glm::vec2 v) {
    if (Change(anchorMax_, v)) SizeChanged();
}

void RectTransform::SetPivot(glm::vec2 v) {
    if (Change(pivot_, v)) PlaceChanged();
}

void RectTransform::SetAnchoredPosition(glm::vec2 v) {
    if (Change(anchoredPosition_, v)) PlaceChanged();
}

void RectTransform::SetSizeDelta(glm::vec2 v) {
    if (Change(sizeDelta_, v)) SizeChanged();
}

void RectTransform::Stretch() {
    SetAnchors({0, 0}, {1, 1});
    SetAnchoredPosition({0, 0});
    SetSizeDelta({0, 0});
}

void RectTransform::Place(glm::vec2 point, glm::vec2 position, glm::vec2 size) {
    SetAnchors(point, point);
    SetPivot(point);
    SetAnchoredPosition(position);
    SetSizeDelta(size);
}

RectFrame RectTransform::ChildFrame(const RectFrame& parent, const RectTransform& child) {
    const glm::vec2 size = parent.size * (child.anchorMax_ - child.anchorMin_) + child.sizeDelta_;
    const glm::vec2 boxMin = parent.size * child.anchorMin_;
    const glm::vec2 boxMax = parent.size * child.anchorMax_;
    // In a parent 400 wide, anchors and pivot at 0.5 with position 20 put the pivot at 220.
    const glm::vec2 pivotAt = boxMin + (boxMax - boxMin) * child.pivot_ + child.anchoredPosition_;
    const glm::vec3 s3 = child.GetTransform().localScale;
    const glm::vec2 s{s3.x, s3.y};
    RectFrame f;
    f.size = size;
    f.scale = parent.scale * s;
    // Going back from the pivot by the scaled size keeps it fixed: with the pivot at 220 and a
    // width of 100, the left edge is at 170, or at 195 for a scale of 0.5.
    f.origin = parent.ToScreen(pivotAt - s * child.pivot_ * size);
    return f;
}

RectTransform* RectTransform::Of(const GameObject& object) {
    return object.GetComponent<RectTransform>();
}

RectFrame RectTransform::FrameOf(const GameObject& object) {
    std::vector<const GameObject*> chain;
    for (const GameObject* o = &object; o; o = o->Parent()) chain.push_back(o);
    RectFrame frame = ScreenFrame(object.GetEngine());
    bool inCanvas = false;
    // Runs from the topmost ancestor down. The first canvas met replaces whatever was computed
    // above it, and its own RectTransform is skipped; canvases further down are treated as plain
    // rectangles.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!inCanvas)
            if (const auto* canvas = (*it)->GetComponent<Canvas>()) {
                frame = canvas->RootFrame();
                inCanvas = true;
                continue;
            }
        if (const auto* rt = (*it)->GetComponent<RectTransform>()) frame = ChildFrame(frame, *rt);
    }
    return frame;
}

RectFrame RectTransform::ScreenFrame(Engine& engine) {
    const Screen& screen = Screen::Of(engine);
    RectFrame frame;
    frame.size = {static_cast<float>(screen.Width()), static_cast<float>(screen.Height())};
    return frame;
}

RectFrame RectTransform::Frame() const {
    return FrameOf(Owner());
}

}  // namespace engine
