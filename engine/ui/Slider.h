#pragma once
// A value between a minimum and a maximum, set by pressing or dragging along its track. The
// fill rectangle's anchors grow with the value; the handle's anchors follow it.
#include "engine/core/Handle.h"
#include "engine/events/CallbackList.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace engine {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable, public IDragHandler {
  public:
    SliderDirection direction = SliderDirection::LeftToRight;
    // Raised with the new value whenever it changes through the UI or SetValue.
    CallbackList<float> onValueChanged;

    [[nodiscard]] float MinValue() const noexcept { return minValue_; }
    [[nodiscard]] float MaxValue() const noexcept { return maxValue_; }
    [[nodiscard]] bool WholeNumbers() const noexcept { return wholeNumbers_; }
    // Each re-clamps (and rounds) the value, raising onValueChanged when it moves.
    void SetMinValue(float v);
    void SetMaxValue(float v);
    void SetWholeNumbers(bool whole);

    [[nodiscard]] float Value() const noexcept { return value_; }
    // Clamped to [min, max], rounded when whole numbers are on.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    // 0 at the minimum, 1 at the maximum (0 when they are equal).
    [[nodiscard]] float NormalizedValue() const noexcept;
    void SetNormalizedValue(float t);

    void SetFillRect(RectTransform* fill);
    void SetHandleRect(RectTransform* handle);
    [[nodiscard]] RectTransform* FillRect() const { return fill_.Get(); }
    [[nodiscard]] RectTransform* HandleRect() const { return handle_.Get(); }

    void OnPointerDown(const PointerEventData& data) override;
    void OnDrag(const PointerEventData& data) override;
    [[nodiscard]] bool UsesDragThreshold() const override { return false; }

  protected:
    void OnEnable() override;

  private:
    [[nodiscard]] float Clamp(float v) const noexcept;
    void Set(float v, bool notify);
    void UpdateVisuals();
    void SetFromPointer(glm::vec2 screen);
    [[nodiscard]] bool Reversed() const noexcept {
        return direction == SliderDirection::RightToLeft ||
               direction == SliderDirection::TopToBottom;
    }
    [[nodiscard]] int Axis() const noexcept {
        return direction == SliderDirection::LeftToRight ||
                       direction == SliderDirection::RightToLeft
                   ? 0
                   : 1;
    }

    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
    bool wholeNumbers_ = false;
    float value_ = 0.0f;
    Handle<RectTransform> fill_;
    Handle<RectTransform> handle_;
};

}  // namespace engine
