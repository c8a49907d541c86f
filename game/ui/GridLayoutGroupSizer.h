#pragma once
// Fits the collection grid on its object to the screen every frame: more columns on wide
// screens, square cells that share the canvas width with the margins and spacing.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/ui/RectTransform.h"

namespace zoofold {

class GridLayoutGroupSizer : public engine::Component {
  public:
    engine::Handle<engine::RectTransform> canvas;
    int Spacing = 50;
    int removeWidth = 0;
    int NarrowAspectGridCount = 4;
    int WideAspectGridCount = 5;
    float wideAspectRatioThreshold = 0.5f;

    // Sets the grid's columns, margins, spacing and cell size for the current screen.
    void Apply();

  protected:
    // Sized from the start too, as the authored grid would be, so the first layout and the
    // first hit test already see the cells at their size.
    void OnEnable() override { Apply(); }
    void OnUpdate() override { Apply(); }
};

}  // namespace zoofold
