#pragma once
// Keeps a rectangle stretched over its parent clear of what covers the bottom of the screen
// (the ad banner): its bottom edge rises above the cover while one shows and goes back when it
// hides. Checked every frame, so a window resize or a banner of another height follows.
#include <glm/vec2.hpp>

#include "engine/core/Component.h"

namespace zoofold {

class ScreenCoverInset final : public engine::Component {
  public:
    // The inset applied now, in the parent's units (0 while nothing covers the rectangle).
    [[nodiscard]] float Inset() const noexcept { return inset_; }

    // Moves the bottom edge to the cover's top now.
    void Apply();

  protected:
    void OnEnable() override { Apply(); }
    void OnUpdate() override { Apply(); }

  private:
    bool authored_ = false;  // the authored place below is known
    glm::vec2 authoredPosition_{0.0f};
    glm::vec2 authoredSize_{0.0f};
    float inset_ = 0.0f;
};

}  // namespace zoofold
