#pragma once
// Anchored layout of a UI rectangle inside its parent's rectangle. Values are in canvas units
// (reference pixels); the root canvas maps them to screen pixels, origin at the bottom left.
#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class Engine;
class GameObject;

// Maps a rectangle's local space (origin at its bottom-left corner, canvas units) to the screen.
struct RectFrame {
    glm::vec2 origin{0.0f};  // screen position of the local origin
    glm::vec2 scale{1.0f};   // screen pixels per local unit
    glm::vec2 size{0.0f};    // local size, canvas units

    [[nodiscard]] glm::vec2 ToScreen(glm::vec2 local) const noexcept {
        return origin + scale * local;
    }
    [[nodiscard]] glm::vec2 ToLocal(glm::vec2 screen) const noexcept;
    [[nodiscard]] Rect ScreenRect() const noexcept {
        return Rect::FromMinMax(origin, origin + scale * size);
    }
};

class RectTransform : public Component {
  public:
    // Corners of the anchor box as fractions of the parent's rectangle.
    [[nodiscard]] glm::vec2 anchorMin() const noexcept { return anchorMin_; }
    [[nodiscard]] glm::vec2 anchorMax() const noexcept { return anchorMax_; }
    // The point of this rectangle (fractions of its size) that anchoredPosition places.
    [[nodiscard]] glm::vec2 pivot() const noexcept { return pivot_; }
    // Pivot's offset from the pivot-weighted point of the anchor box.
    [[nodiscard]] glm::vec2 anchoredPosition() const noexcept { return anchoredPosition_; }
    // Size beyond the anchor box: the whole size when both anchors coincide.
    [[nodiscard]] glm::vec2 sizeDelta() const noexcept { return sizeDelta_; }

    // A change of size marks this rectangle's layout for the next rebuild; a change of place
    // only when a layout group places it.
    void SetAnchorMin(glm::vec2 v);
    void SetAnchorMax(glm::vec2 v);
    void SetPivot(glm::vec2 v);
    void SetAnchoredPosition(glm::vec2 v);
    void SetSizeDelta(glm::vec2 v);
    void SetAnchors(glm::vec2 min, glm::vec2 max) {
        SetAnchorMin(min);
        SetAnchorMax(max);
    }
    // Anchors at the corners of the parent, no extra size: fills the parent.
    void Stretch();
    // Both anchors and the pivot at `point`, placed at `position` with `size`.
    void Place(glm::vec2 point, glm::vec2 position, glm::vec2 size);

    // This rectangle's frame, computed from its parents and the root canvas.
    [[nodiscard]] RectFrame Frame() const;
    [[nodiscard]] Rect ScreenRect() const { return Frame().ScreenRect(); }
    // Size in canvas units (ignores scale).
    [[nodiscard]] glm::vec2 LocalSize() const { return Frame().size; }

    // The frame of a child laid out inside `parent`; its local scale applies around its pivot.
    [[nodiscard]] static RectFrame ChildFrame(const RectFrame& parent, const RectTransform& child);
    // The frame of any object: the root canvas's frame for a root canvas, the parent's frame
    // for an object without a RectTransform, the whole screen at scale 1 outside every canvas.
    [[nodiscard]] static RectFrame FrameOf(const GameObject& object);
    [[nodiscard]] static RectTransform* Of(const GameObject& object);
    // The whole screen at one pixel per unit.
    [[nodiscard]] static RectFrame ScreenFrame(Engine& engine);

  private:
    friend class LayoutRebuilder;
    void SizeChanged();
    void PlaceChanged();
    // Stores `value`; true when it differs from what was there.
    static bool Change(glm::vec2& field, glm::vec2 value) noexcept {
        if (field == value) return false;
        field = value;
        return true;
    }

    glm::vec2 anchorMin_{0.5f};
    glm::vec2 anchorMax_{0.5f};
    glm::vec2 pivot_{0.5f};
    glm::vec2 anchoredPosition_{0.0f};
    glm::vec2 sizeDelta_{100.0f, 100.0f};
    bool layoutQueued_ = false;  // in the layout's list of dirty roots
};

}  // namespace engine
