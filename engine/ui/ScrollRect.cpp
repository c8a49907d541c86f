/*
 * Turns drags, wheel steps, normalized positions and scroll-into-view requests into a target
 * anchoredPosition for the content. They all end in MoveContentTo, which ignores axes that do not
 * scroll, clamps, and raises onValueChanged if the content really moved. View and content are
 * measured in screen pixels, so those distances are divided by ContentUnitScale before they are
 * added to anchoredPosition. Outside a drag, each late update clamps again, which corrects a
 * changed view or content size without raising the event.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

Rect ScrollRect::ViewRect() const {
    if (RectTransform* v = viewport_.Get()) return v->ScreenRect();
    return RectTransform::FrameOf(Owner()).ScreenRect();
}

glm::vec2 ScrollRect::ContentUnitScale() const {
    RectTransform* c = content_.Get();
    if (!c) return {1, 1};
    const GameObject* parent = c->Owner().Parent();
    const glm::vec2 s = parent ? RectTransform::FrameOf(*parent).scale : glm::vec2{1, 1};
    // Callers divide by this scale, so a zero on either axis is replaced by 1.
    return {s.x != 0 ? s.x : 1.0f, s.y != 0 ? s.y : 1.0f};
}

void ScrollRect::MoveContentTo(glm::vec2 anchored) {
    RectTransform* c = content_.Get();
    if (!c) return;
    const glm::vec2 before = c->anchoredPosition();
    glm::vec2 moved = before;
    if (horizontal) moved.x = anchored.x;
    if (vertical) moved.y = anchored.y;
    c->SetAnchoredPosition(moved);
    if (movementType == MovementType::Clamped) Clamp();
    // Compared after clamping, so a push against a limit that ends at the starting position raises
    // nothing.
    if (c->anchoredPosition() != before) onValueChanged.Raise(NormalizedPosition());
}

void ScrollRect::Clamp() {
    RectTransform* c = content_.Get();
    if (!c || movementType != MovementType::Clamped) return;
    const Rect view = ViewRect();
    const Rect content = c->ScreenRect();
    const glm::vec2 unit = ContentUnitScale();
    for (int axis = 0; axis < 2; ++axis) {
        if ((axis == 0 && !horizontal) || (axis == 1 && !vertical)) continue;
        const float vMin = view.Min()[axis];
        const float vSize = view.Size()[axis];
        const float cMin = content.Min()[axis];
        const float cSize = content.Size()[axis];
        float offset = 0;
        // Content that fits is placed by its pivot: a view of 0..100 with content 60 long leaves
        // 40 spare, so pivot 0 puts its minimum at 0, pivot 0.5 at 20 and pivot 1 at 40.
        if (cSize <= vSize) {
            offset = vMin + (vSize - cSize) * c->pivot()[axis] - cMin;
        } else if (cMin > vMin) {
            // A gap at the low end: content starting at 20 in a view starting at 0 moves by -20.
            offset = vMin - cMin;
        } else if (cMin + cSize < vMin + vSize) {
            // A gap at the high end: content over -150..50 in a view of 0..100 moves by 50.
            offset = vMin + vSize - (cMin + cSize);
        }
        // Read again on each pass, so the y pass keeps the correction already made on x.
        glm::vec2 moved = c->anchoredPosition();
        moved[axis] += offset / unit[axis];
        c->SetAnchoredPosition(moved);
    }
}

glm::vec2 ScrollRect::NormalizedPosition() const {
    RectTransform* c = content_.Get();
    if (!c) return {0, 0};
    const Rect view = ViewRect();
    const Rect content = c->ScreenRect();
    glm::vec2 out{0, 0};
    for (int axis = 0; axis < 2; ++axis) {
        const float range = content.Size()[axis] - view.Size()[axis];
        // Content no longer than the view has nothing to scroll, so the axis stays 0 and the
        // division below never sees a zero range.
        if (range <= 0) continue;
        out[axis] = std::clamp((view.Min()[axis] - content.Min()[axis]) / range, 0.0f, 1.0f);
    }
    return out;
}

void ScrollRect::SetNormalizedPosition(glm::vec2 position) {
    RectTransform* c = content_.Get();
    if (!c) return;
    const Rect view = ViewRect();
    const Rect content = c->ScreenRect();
    const glm::vec2 unit = ContentUnitScale();
    glm::vec2 target = c->anchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
        const float range = content.Size()[axis] - view.Size()[axis];
        if (range <= 0) continue;
        // The inverse of NormalizedPosition: with the view starting at 0 and a range of 200,
        // position 0.25 puts the content's minimum at -50.
        const float wantMin = view.Min()[axis] - std::clamp(position[axis], 0.0f, 1.0f) * range;
        target[axis] += (wantMin - content.Min()[axis]) / unit[axis];
    }
    MoveContentTo(target);
}

void ScrollRect::ScrollIntoView(const Rect& target) {
    RectTransform* c = content_.Get();
    if (!c) return;
    const Rect view = ViewRect();
    const glm::vec2 unit = ContentUnitScale();
    glm::vec2 shift{0, 0};
    for (int axis = 0; axis < 2; ++axis) {
        if ((axis == 0 && !horizontal) || (axis == 1 && !vertical)) continue;
        const float vMin = view.Min()[axis];
        const float vMax = view.Max()[axis];
        const float tMin = target.Min()[axis];
        const float tMax = target.Max()[axis];
        // Lists read from the top down and from the left: that end wins when both cannot show.
        const bool tooBig = tMax - tMin > vMax - vMin;
        // For y the top edge is tested first: in a view of 0..100 a target of 80..130 shifts by
        // -30, and one of 0..150 shifts by -50 to show its top.
        if (axis == 1 && (tMax > vMax || tooBig))
            shift.y = vMax - tMax;
        else if (axis == 1 && tMin < vMin)
            shift.y = vMin - tMin;
        else if (axis == 0 && (tMin < vMin || tooBig))
            shift.x = vMin - tMin;
        else if (axis == 0 && tMax > vMax)
            shift.x = vMax - tMax;
    }
    if (shift != glm::vec2{0, 0}) MoveContentTo(c->anchoredPosition() + shift / unit);
}

void ScrollRect::OnBeginDrag(const PointerEventData& data) {
    RectTransform* c = content_.Get();
    if (!c) return;
    dragging_ = true;
    // From the press: the content follows the pointer from where it went down.
    dragStartPointer_ = data.pressPosition;
    // Both starting points stay fixed for the whole drag, and OnDrag adds the total pointer travel
    // to them.
    dragStartContent_ = c->anchoredPosition();
}

void ScrollRect::OnDrag(const PointerEventData& data) {
    if (!dragging_ || !content_.Get()) return;
    const glm::vec2 unit = ContentUnitScale();
    // Using total travel means a pointer that went past a limit must come back by that excess
    // before the content moves again.
    MoveContentTo(dragStartContent_ + (data.position - dragStartPointer_) / unit);
}

void ScrollRect::OnEndDrag(const PointerEventData&) {
    dragging_ = false;
}

void ScrollRect::OnScroll(const PointerEventData& data) {
    RectTransform* c = content_.Get();
    if (!c) return;
    glm::vec2 delta{0, 0};
    // The wheel gives one number, so it drives y whenever vertical scrolling is on and x only when
    // it is off. The step is already in content units and is not divided by the scale.
    if (vertical)
        delta.y = -data.scrollDelta * scrollSensitivity;
    else if (horizontal)
        delta.x = data.scrollDelta * scrollSensitivity;
    MoveContentTo(c->anchoredPosition() + delta);
}

void ScrollRect::OnLateUpdate() {
    // During a drag, MoveContentTo does the clamping as the pointer moves.
    if (!dragging_) Clamp();
}

}  // namespace engine
