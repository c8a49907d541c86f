#pragma once
// Scrolls a content rectangle inside a viewport by dragging or the scroll wheel. Clamped
// movement keeps the content covering the viewport (or aligned by its pivot when smaller).
#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/events/CallbackList.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"

namespace engine {

enum class MovementType { Unrestricted, Clamped };

class ScrollRect : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
  public:
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Clamped;
    // Canvas units moved per unit of scroll wheel.
    float scrollSensitivity = 30.0f;
    // Raised with the normalized position after the content moved.
    CallbackList<glm::vec2> onValueChanged;

    void SetContent(RectTransform* content) { content_ = content; }
    // The clipping area; this object's own rectangle when none is set.
    void SetViewport(RectTransform* viewport) { viewport_ = viewport; }
    [[nodiscard]] RectTransform* Content() const { return content_.Get(); }
    [[nodiscard]] Rect ViewRect() const;

    // 0..1 per axis: 0 shows the left / bottom end of the content, 1 the right / top end.
    [[nodiscard]] glm::vec2 NormalizedPosition() const;
    void SetNormalizedPosition(glm::vec2 position);
    // Moves the content back inside the limits of clamped movement.
    void Clamp();
    // Moves the content the least distance that brings `target` (screen pixels) inside the view
    // on the axes that scroll; of a target larger than the view, its top or left end.
    void ScrollIntoView(const Rect& target);
    [[nodiscard]] bool IsDragging() const noexcept { return dragging_; }

    void OnBeginDrag(const PointerEventData& data) override;
    void OnDrag(const PointerEventData& data) override;
    void OnEndDrag(const PointerEventData& data) override;
    void OnScroll(const PointerEventData& data) override;

  protected:
    void OnLateUpdate() override;

  private:
    // Screen pixels per unit of the content's anchoredPosition.
    [[nodiscard]] glm::vec2 ContentUnitScale() const;
    void MoveContentTo(glm::vec2 anchored);

    Handle<RectTransform> content_;
    Handle<RectTransform> viewport_;
    bool dragging_ = false;
    glm::vec2 dragStartPointer_{0.0f};
    glm::vec2 dragStartContent_{0.0f};
};

}  // namespace engine
