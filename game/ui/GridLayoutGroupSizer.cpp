/*
 * Derives the column count from the screen's aspect ratio and the cell size from the canvas width,
 * and writes both to the grid. No result is kept between calls, so repeating it is harmless.
 */
#include "game/ui/GridLayoutGroupSizer.h"

#include "engine/core/Engine.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Screen.h"

namespace zoofold {

void GridLayoutGroupSizer::Apply() {
    auto* grid = Owner().GetComponent<engine::GridLayoutGroup>();
    engine::RectTransform* area = canvas.Get();
    if (!grid || !area) return;
    const engine::Screen& screen = engine::Screen::Of(GetEngine());
    const float ratio = static_cast<float>(screen.Width()) / static_cast<float>(screen.Height());
    // At the default threshold of 0.5, a 1080 by 1920 screen (0.5625) gets 5 columns and a 1080 by
    // 2400 one (0.45) gets 4.
    const int columns =
        ratio > wideAspectRatioThreshold ? WideAspectGridCount : NarrowAspectGridCount;
    grid->SetConstraint(engine::GridConstraint::FixedColumnCount);
    grid->SetConstraintCount(columns);
    const auto spacing = static_cast<float>(Spacing);
    // The bottom padding is read back, so the grid keeps its own value there.
    grid->SetPadding({spacing, spacing, spacing, grid->padding().bottom});
    grid->SetSpacing({spacing, spacing});
    const float width = area->LocalSize().x;
    // A canvas 1080 wide with 4 columns, spacing 50 and removeWidth 0 gives (1080 - 6 * 50) / 4 =
    // 195.
    const float cell = columns > 0 ? (width - static_cast<float>(removeWidth) -
                                      static_cast<float>(columns + 2) * spacing) /
                                         static_cast<float>(columns)
                                   : 0.0f;
    grid->SetCellSize({cell, cell});
}

}  // namespace zoofold
