#pragma once
// Size of the screen (or window) in pixels, per engine. Headless runs keep the default; a
// renderer sets it from its window.
#include "engine/core/Engine.h"

namespace engine {

class Screen {
  public:
    [[nodiscard]] static Screen& Of(Engine& engine) { return engine.State<Screen>(); }

    [[nodiscard]] int Width() const noexcept { return width_; }
    [[nodiscard]] int Height() const noexcept { return height_; }
    // Sizes below 1 pixel are raised to 1.
    void SetSize(int width, int height) noexcept {
        width_ = width < 1 ? 1 : width;
        height_ = height < 1 ? 1 : height;
    }

  private:
    int width_ = 540;
    int height_ = 960;
};

}  // namespace engine
