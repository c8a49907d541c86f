/*
 * Works out where the children of a layout group go and how much room a grid would like. Arrange
 * takes the active children, gets columns and rows from CellCounts, cuts them to what the children
 * fill, aligns that block through StartOffset and writes each cell through SetChildRect.
 * PreferredSize only measures. Offsets are computed from the top left with y down and turned into
 * anchored values at the end.
 */
#include "engine/ui/GridLayoutGroup.h"

#include <algorithm>
#include <cmath>

#include <glm/vec2.hpp>

#include "engine/core/GameObject.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
// Rounds up: 7 children in lines of 3 give (7 + 3 - 1) / 3 = 3 lines. No children give 0, and so
// does a divisor of zero or less.
int CeilDiv(int a, int b) {
    return b <= 0 ? 0 : (a + b - 1) / b;
}
}  // namespace

std::vector<RectTransform*> LayoutGroup::LayoutChildren() const {
    std::vector<RectTransform*> out;
    for (auto* child : Owner().Children())
        if (child->ActiveInHierarchy())
            if (auto* rt = child->GetComponent<RectTransform>()) out.push_back(rt);
    return out;
}

void LayoutGroup::SetChildRect(RectTransform& child, glm::vec2 pos, glm::vec2 size) {
    child.SetAnchors({0.0f, 1.0f}, {0.0f, 1.0f});
    child.SetSizeDelta(size);
    const glm::vec2 pivot = child.pivot();
    // Anchored values run upwards, so y is negated: pos (10, 20), size (100, 50) and a centred
    // pivot give (10 + 50, -20 - 25) = (60, -45).
    child.SetAnchoredPosition({pos.x + size.x * pivot.x, -pos.y - size.y * (1.0f - pivot.y)});
}

void LayoutGroup::LayoutChanged() {
    LayoutRebuilder::MarkLayoutDirty(Owner());
}

void ContentSizeFitter::SetHorizontalFit(FitMode value) {
    if (horizontalFit_ == value) return;
    horizontalFit_ = value;
    LayoutRebuilder::MarkLayoutDirty(Owner());
}

void ContentSizeFitter::SetVerticalFit(FitMode value) {
    if (verticalFit_ == value) return;
    verticalFit_ = value;
    LayoutRebuilder::MarkLayoutDirty(Owner());
}

float LayoutGroup::StartOffset(int axis, float requiredWithoutPadding, glm::vec2 size) const {
    const float required = requiredWithoutPadding + (axis == 0 ? padding().left + padding().right
                                                               : padding().top + padding().bottom);
    // In a width of 300 with 10 of padding on each side and 200 of content, 80 is free, and a
    // fraction of 0.5 starts the content at 10 + 40 = 50. Oversized content makes the surplus
    // negative.
    const float surplus = size[axis] - required;
    const float along =
        axis == 0 ? AnchorFractionX(childAlignment()) : AnchorFractionFromTop(childAlignment());
    return (axis == 0 ? padding().left : padding().top) + surplus * along;
}

glm::ivec2 GridLayoutGroup::CellCounts(int n, glm::vec2 size) const {
    const int count = std::max(1, constraintCount());
    int x = 1;
    int y = 1;
    if (constraint() == GridConstraint::FixedColumnCount) {
        x = count;
        y = std::max(1, CeilDiv(n, x));
    } else if (constraint() == GridConstraint::FixedRowCount) {
        y = count;
        x = std::max(1, CeilDiv(n, y));
    } else {
        // A line of cells has one gap fewer than cells, so one spacing is added before dividing:
        // width 320, cells of 100 and spacing 10 give 330 / 110 = 3. The 0.001 keeps rounding from
        // losing a cell that fits exactly.
        const float w = size.x - padding().left - padding().right + spacing().x + 0.001f;
        const float h = size.y - padding().top - padding().bottom + spacing().y + 0.001f;
        if (cellSize().x + spacing().x > 0)
            x = std::max(1, static_cast<int>(std::floor(w / (cellSize().x + spacing().x))));
        if (cellSize().y + spacing().y > 0)
            y = std::max(1, static_cast<int>(std::floor(h / (cellSize().y + spacing().y))));
    }
    return {x, y};
}

void GridLayoutGroup::Arrange(glm::vec2 size) {
    const auto children = LayoutChildren();
    const int n = static_cast<int>(children.size());
    if (n == 0) return;
    const glm::ivec2 cells = CellCounts(n, size);
    // Relies on the order of GridCorner: odd values are the right corners, 2 and 3 the lower ones.
    const int cornerX = static_cast<int>(startCorner()) % 2;
    const int cornerY = static_cast<int>(startCorner()) / 2;
    int perMainAxis = 1;
    int actualX = 1;
    int actualY = 1;
    if (startAxis() == GridAxis::Horizontal) {
        perMainAxis = cells.x;
        // Alignment uses the filled columns: 3 children with room for 5 count as 3. The early
        // return for n == 0 keeps the upper bounds at 1 or more, as std::clamp needs.
        actualX = std::clamp(cells.x, 1, n);
        actualY = std::clamp(cells.y, 1, CeilDiv(n, perMainAxis));
    } else {
        perMainAxis = cells.y;
        actualY = std::clamp(cells.y, 1, n);
        actualX = std::clamp(cells.x, 1, CeilDiv(n, perMainAxis));
    }
    // With a fixed count on the other axis the grid may need more lines than fit.
    if (startAxis() == GridAxis::Horizontal)
        actualY = std::max(actualY, CeilDiv(n, perMainAxis));
    else
        actualX = std::max(actualX, CeilDiv(n, perMainAxis));
    const glm::vec2 required{actualX * cellSize().x + (actualX - 1) * spacing().x,
                             actualY * cellSize().y + (actualY - 1) * spacing().y};
    const glm::vec2 start{StartOffset(0, required.x, size), StartOffset(1, required.y, size)};
    for (int i = 0; i < n; ++i) {
        int px = 0;
        int py = 0;
        if (startAxis() == GridAxis::Horizontal) {
            px = i % perMainAxis;
            py = i / perMainAxis;
        } else {
            px = i / perMainAxis;
            py = i % perMainAxis;
        }
        // Mirrors within the used cells: with 3 columns in use, the first child goes to column 2.
        if (cornerX == 1) px = actualX - 1 - px;
        if (cornerY == 1) py = actualY - 1 - py;
        SetChildRect(*children[static_cast<std::size_t>(i)],
                     {start.x + (cellSize().x + spacing().x) * static_cast<float>(px),
                      start.y + (cellSize().y + spacing().y) * static_cast<float>(py)},
                     cellSize());
    }
}

glm::vec2 GridLayoutGroup::PreferredSize(glm::vec2 size) const {
    const int n = static_cast<int>(LayoutChildren().size());
    int cols = 1;
    int rows = 1;
    const int count = std::max(1, constraintCount());
    if (constraint() == GridConstraint::FixedColumnCount) {
        cols = count;
        rows = CeilDiv(n, cols);
    } else if (constraint() == GridConstraint::FixedRowCount) {
        rows = count;
        cols = CeilDiv(n, rows);
    } else {
        // The width asks for a nearly square grid, 3 columns for 5 children, while the rows follow
        // from the columns that fit the current width.
        cols = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n)))));
        rows = CeilDiv(n, CellCounts(n, size).x);
    }
    const float w =
        padding().left + padding().right +
        std::max(0.0f, (cellSize().x + spacing().x) * static_cast<float>(cols) - spacing().x);
    const float h =
        padding().top + padding().bottom +
        std::max(0.0f, (cellSize().y + spacing().y) * static_cast<float>(rows) - spacing().y);
    return {w, h};
}

}  // namespace engine
