#pragma once
// Whether the pointer, or a press that starts now, is over a UI element, by the UI event
// system's hit test. Without an event system nothing is over UI.
#include <glm/vec2.hpp>

#include "engine/core/Engine.h"

namespace zoofold {

class PointerOverUi {
  public:
    PointerOverUi() = delete;

    // A UI raycast target lies under `point` (screen pixels, origin bottom left).
    [[nodiscard]] static bool At(engine::Engine& engine, glm::vec2 point);
    // The pointer, or with real touches the first touch in its began phase, is over UI.
    [[nodiscard]] static bool PressOverUi(engine::Engine& engine);
    // Units of drag per pixel of pointer movement: a tenth of a pixel at the 540-wide default
    // window, scaled with the window so a drag across the screen turns the same at every size.
    [[nodiscard]] static float DragUnits(engine::Engine& engine, float pixels);
};

}  // namespace zoofold
