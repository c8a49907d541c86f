/*
 * Holds a number in a range and keeps the fill and handle anchors in step with it. Set is the one
 * place that stores the value: it clamps, updates the anchors, then raises onValueChanged if the
 * value changed and notification was asked for. A press or drag is turned into a 0..1 position on
 * the track and reaches Set through SetNormalizedValue.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

float Slider::Clamp(float v) const noexcept {
    // std::clamp would let NaN through, so NaN and infinities become the minimum.
    if (!std::isfinite(v)) v = minValue_;
    // The bounds are sorted because std::clamp needs low before high; a range from 10 down to 0
    // therefore works.
    float c = std::clamp(v, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
    if (wholeNumbers_) c = std::round(c);
    return c;
}

void Slider::Set(float v, bool notify) {
    const float next = Clamp(v);
    const bool changed = next != value_;
    value_ = next;
    // Runs even for an unchanged value, since the range may have moved: 5 sits at 0.5 in 0..10 but
    // at 0.25 in 0..20.
    UpdateVisuals();
    if (changed && notify) onValueChanged.Raise(value_);
}

void Slider::SetValue(float v) {
    Set(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
    Set(v, false);
}

void Slider::SetMinValue(float v) {
    minValue_ = v;
    Set(value_, true);
}

void Slider::SetMaxValue(float v) {
    maxValue_ = v;
    Set(value_, true);
}

void Slider::SetWholeNumbers(bool whole) {
    wholeNumbers_ = whole;
    Set(value_, true);
}

float Slider::NormalizedValue() const noexcept {
    if (maxValue_ == minValue_) return 0.0f;
    return std::clamp((value_ - minValue_) / (maxValue_ - minValue_), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float t) {
    t = std::clamp(std::isfinite(t) ? t : 0.0f, 0.0f, 1.0f);
    SetValue(minValue_ + (maxValue_ - minValue_) * t);
}

void Slider::SetFillRect(RectTransform* fill) {
    fill_ = fill;
    UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* handle) {
    handle_ = handle;
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    const int axis = Axis();
    const float t = NormalizedValue();
    if (RectTransform* fill = fill_.Get()) {
        // At t = 0.3 the fill spans 0..0.3 of its parent, or 0.7..1 when reversed; the other axis
        // stays full.
        glm::vec2 lo{0.0f, 0.0f};
        glm::vec2 hi{1.0f, 1.0f};
        if (Reversed())
            lo[axis] = 1.0f - t;
        else
            hi[axis] = t;
        fill->SetAnchors(lo, hi);
    }
    if (RectTransform* handle = handle_.Get()) {
        glm::vec2 lo{0.0f, 0.0f};
        glm::vec2 hi{1.0f, 1.0f};
        // Equal anchors pin the handle to a point along the axis.
        lo[axis] = hi[axis] = Reversed() ? 1.0f - t : t;
        handle->SetAnchors(lo, hi);
    }
}

void Slider::SetFromPointer(glm::vec2 screen) {
    // The track is the area the handle (or the fill) moves in.
    const GameObject* area = &Owner();
    // Anchors are fractions of the parent, so measuring the pointer in that same parent puts the
    // handle under it.
    if (RectTransform* h = handle_.Get(); h && h->Owner().Parent())
        area = h->Owner().Parent();
    else if (RectTransform* f = fill_.Get(); f && f->Owner().Parent())
        area = f->Owner().Parent();
    const Rect r = RectTransform::FrameOf(*area).ScreenRect();
    const int axis = Axis();
    const float length = axis == 0 ? r.width : r.height;
    if (length <= 0) return;
    float t = ((axis == 0 ? screen.x - r.x : screen.y - r.y)) / length;
    t = std::clamp(t, 0.0f, 1.0f);
    // On a track from x = 100 with width 400, a pointer at 200 gives 0.25, or 0.75 when reversed.
    SetNormalizedValue(Reversed() ? 1.0f - t : t);
}

void Slider::OnPointerDown(const PointerEventData& data) {
    Selectable::OnPointerDown(data);
    if (IsInteractable()) SetFromPointer(data.position);
}

void Slider::OnDrag(const PointerEventData& data) {
    if (IsInteractable()) SetFromPointer(data.position);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    UpdateVisuals();
}

}  // namespace engine
