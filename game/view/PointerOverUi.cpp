/*
 * Answers hit tests through At, which PressOverUi feeds with a touch or the pointer, and converts
 * drag pixels to units that do not depend on the window's width.
 */
#include "game/view/PointerOverUi.h"

#include "engine/ui/EventSystem.h"
#include "engine/ui/Screen.h"

namespace zoofold {

bool PointerOverUi::At(engine::Engine& engine, glm::vec2 point) {
    auto* events = engine.FindState<engine::EventSystem>();
    if (!events || !events->enabled) return false;
    return !events->RaycastAll(point).empty();
}

bool PointerOverUi::PressOverUi(engine::Engine& engine) {
    const engine::Input& input = engine.GetInput();
    // The first touch that begins now decides alone; fingers already held are passed over, and
    // with no new touch the pointer position is tested.
    for (const engine::Touch& touch : input.Touches())
        if (touch.phase == engine::TouchPhase::Began) return At(engine, touch.position);
    return At(engine, input.PointerPosition());
}

float PointerOverUi::DragUnits(engine::Engine& engine, float pixels) {
    constexpr float UnitsPerPixelAtDefault = 0.1f;
    constexpr float DefaultWidth = 540.0f;
    const float width = static_cast<float>(engine::Screen::Of(engine).Width());
    // A drag of 100 pixels gives 10 units at a width of 540 and 5 at 1080.
    return pixels * UnitsPerPixelAtDefault * DefaultWidth / width;
}

}  // namespace zoofold
