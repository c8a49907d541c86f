#pragma once
// Marks a rectangle drawn over the bottom of the screen above every screen's own UI (an ad
// banner strip): while it is active and enabled, layouts that keep their controls clear of it
// read the height it covers.
#include "engine/core/Component.h"

namespace engine {

class Engine;

class ScreenCover final : public Component {
  public:
    // Screen pixels covered from the bottom edge up by the active covers (the top of the highest
    // one), 0 when none is active.
    [[nodiscard]] static float BottomPixels(Engine& engine);

  protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
