#pragma once
// Layout groups place their active children; GridLayoutGroup puts them in cells of one size,
// filled from a start corner along a start axis, optionally with a fixed column or row count.
// ContentSizeFitter sizes its own rectangle to its layout group's (or text's) preferred size.
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class RectTransform;

// Inner margins of a layout group, canvas units.
struct Padding {
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
};

// Base of components that place their children.
class LayoutGroup : public Component {
  public:
    Padding padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // Sets the anchors, pivot-relative positions and sizes of the active children inside a
    // rectangle of `size` (canvas units).
    virtual void Arrange(glm::vec2 size) = 0;
    // The size the group wants for its children, given its current size.
    [[nodiscard]] virtual glm::vec2 PreferredSize(glm::vec2 size) const = 0;
    // Active children with a RectTransform, in sibling order.
    [[nodiscard]] std::vector<RectTransform*> LayoutChildren() const;

  protected:
    // Places `child` with its top-left corner at `pos` (from the parent's top left, y down).
    static void SetChildRect(RectTransform& child, glm::vec2 pos, glm::vec2 size);
    // Padding start plus the share of free space the alignment puts before the content.
    [[nodiscard]] float StartOffset(int axis, float requiredWithoutPadding, glm::vec2 size) const;
};

enum class GridCorner { UpperLeft, UpperRight, LowerLeft, LowerRight };
enum class GridAxis { Horizontal, Vertical };
enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };

// Cells of one size in rows and columns.
class GridLayoutGroup : public LayoutGroup {
  public:
    glm::vec2 cellSize{100.0f, 100.0f};
    glm::vec2 spacing{0.0f};
    GridCorner startCorner = GridCorner::UpperLeft;
    GridAxis startAxis = GridAxis::Horizontal;
    GridConstraint constraint = GridConstraint::Flexible;
    int constraintCount = 2;

    void Arrange(glm::vec2 size) override;
    [[nodiscard]] glm::vec2 PreferredSize(glm::vec2 size) const override;
    // Columns and rows the cells use for `childCount` children in a rectangle of `size`.
    [[nodiscard]] glm::ivec2 CellCounts(int childCount, glm::vec2 size) const;
};

enum class FitMode { Unconstrained, PreferredSize };

// Sizes its rectangle to the preferred size of its layout group, or else its text.
class ContentSizeFitter : public Component {
  public:
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
};

}  // namespace engine
