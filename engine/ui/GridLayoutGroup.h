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

    bool operator==(const Padding&) const = default;
};

// Base of components that place their children.
class LayoutGroup : public Component {
  public:
    [[nodiscard]] const Padding& padding() const noexcept { return padding_; }
    [[nodiscard]] TextAnchor childAlignment() const noexcept { return childAlignment_; }
    // Each change marks the group's layout for the next rebuild.
    void SetPadding(const Padding& value) { Change(padding_, value); }
    void SetChildAlignment(TextAnchor value) { Change(childAlignment_, value); }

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
    template <class T>
    void Change(T& field, const T& value) {
        if (field == value) return;
        field = value;
        LayoutChanged();
    }
    void LayoutChanged();

  private:
    Padding padding_;
    TextAnchor childAlignment_ = TextAnchor::UpperLeft;
};

enum class GridCorner { UpperLeft, UpperRight, LowerLeft, LowerRight };
enum class GridAxis { Horizontal, Vertical };
enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };

// Cells of one size in rows and columns.
class GridLayoutGroup : public LayoutGroup {
  public:
    [[nodiscard]] glm::vec2 cellSize() const noexcept { return cellSize_; }
    [[nodiscard]] glm::vec2 spacing() const noexcept { return spacing_; }
    [[nodiscard]] GridCorner startCorner() const noexcept { return startCorner_; }
    [[nodiscard]] GridAxis startAxis() const noexcept { return startAxis_; }
    [[nodiscard]] GridConstraint constraint() const noexcept { return constraint_; }
    [[nodiscard]] int constraintCount() const noexcept { return constraintCount_; }
    void SetCellSize(glm::vec2 value) { Change(cellSize_, value); }
    void SetSpacing(glm::vec2 value) { Change(spacing_, value); }
    void SetStartCorner(GridCorner value) { Change(startCorner_, value); }
    void SetStartAxis(GridAxis value) { Change(startAxis_, value); }
    void SetConstraint(GridConstraint value) { Change(constraint_, value); }
    void SetConstraintCount(int value) { Change(constraintCount_, value); }

    void Arrange(glm::vec2 size) override;
    [[nodiscard]] glm::vec2 PreferredSize(glm::vec2 size) const override;
    // Columns and rows the cells use for `childCount` children in a rectangle of `size`.
    [[nodiscard]] glm::ivec2 CellCounts(int childCount, glm::vec2 size) const;

  private:
    glm::vec2 cellSize_{100.0f, 100.0f};
    glm::vec2 spacing_{0.0f};
    GridCorner startCorner_ = GridCorner::UpperLeft;
    GridAxis startAxis_ = GridAxis::Horizontal;
    GridConstraint constraint_ = GridConstraint::Flexible;
    int constraintCount_ = 2;
};

enum class FitMode { Unconstrained, PreferredSize };

// Sizes its rectangle to the preferred size of its layout group, or else its text.
class ContentSizeFitter : public Component {
  public:
    [[nodiscard]] FitMode horizontalFit() const noexcept { return horizontalFit_; }
    [[nodiscard]] FitMode verticalFit() const noexcept { return verticalFit_; }
    void SetHorizontalFit(FitMode value);
    void SetVerticalFit(FitMode value);

  private:
    FitMode horizontalFit_ = FitMode::Unconstrained;
    FitMode verticalFit_ = FitMode::Unconstrained;
};

}  // namespace engine
