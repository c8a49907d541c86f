#pragma once
// The game's SDK glue, a component on the "Main" screen: when created it starts Ravelin and
// routes the game's ad requests through it. Also holds the class-level switches the rest of
// the game reads. Review mode (advertising off for versions under store review) starts off.
#include "engine/core/Component.h"

namespace zoofold {

class SDKManager final : public engine::Component {
  public:
    // True when the running version is under store review: no ads, no claim or skip button.
    [[nodiscard]] static bool& reviewMode();

  protected:
    void OnCreate() override;
};

}  // namespace zoofold
