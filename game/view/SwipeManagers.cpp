/*
 * Measures the pointer's travel since a press off the UI as a fraction of the screen and passes it
 * to Step on each frame of the hold. When Step returns true the gesture is over until the next
 * press.
 */
#include "game/view/SwipeManagers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/ui/Screen.h"
#include "game/view/PointerOverUi.h"

namespace zoofold {

void SwipeGesture::OnUpdate() {
    engine::Engine& engine = GetEngine();
    const engine::Input& input = engine.GetInput();
    if (input.PointerPressedThisFrame() && !PointerOverUi::PressOverUi(engine)) {
        holding_ = true;
        start_ = input.PointerPosition();
    }
    if (!holding_) return;
    if (!input.PointerHeld()) {
        holding_ = false;
        return;
    }
    const engine::Screen& screen = engine::Screen::Of(engine);
    const glm::vec2 moved = input.PointerPosition() - start_;
    // Moving 270 pixels on a screen 1080 wide gives 0.25.
    const float d = swipeType == Horizontal ? moved.x / static_cast<float>(screen.Width())
                                            : moved.y / static_cast<float>(screen.Height());
    if (Step(d)) holding_ = false;
}

bool SimpleSwipeManager::Step(float d) {
    if (std::abs(d) <= swipeThreshhold) return false;
    if (onSwipe) onSwipe(d);
    return true;
}

bool DeltaSwipeManager::Step(float d) {
    // With a threshold of 0.2, a travel of 0.1 reports 0.5. The report precedes the end test, so
    // the full 1 or -1 is still heard.
    if (onSwipe) onSwipe(std::clamp(d / swipeThreshhold, -1.0f, 1.0f));
    return std::abs(d) > swipeThreshhold;
}

}  // namespace zoofold
