/*
 * Derives the pixels-per-unit factor from the current screen size and divides the screen by it to
 * get the root rectangle in canvas units. Both are computed afresh on each call.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Screen.h"

namespace engine {

float Canvas::ScaleFactor() const {
    if (scaleMode == CanvasScaleMode::ConstantPixelSize)
        return scaleFactor > 0 ? scaleFactor : 1.0f;
    const Screen& screen = Screen::Of(GetEngine());
    // A non-positive reference side would break the divisions and logarithms below, so the scale
    // falls back to 1.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
    if (scaleMode == CanvasScaleMode::Expand)
        return std::min(static_cast<float>(screen.Width()) / referenceResolution.x,
                        static_cast<float>(screen.Height()) / referenceResolution.y);
    const float logW = std::log2(static_cast<float>(screen.Width()) / referenceResolution.x);
    const float logH = std::log2(static_cast<float>(screen.Height()) / referenceResolution.y);
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Blending exponents makes doubling and halving cancel out: ratios 2 and 0.5 at match 0.5 give
    // 2^0 = 1, where a plain average would give 1.25.
    return std::exp2(logW + (logH - logW) * match);
}

RectFrame Canvas::RootFrame() const {
    const Screen& screen = Screen::Of(GetEngine());
    const float s = ScaleFactor();
    RectFrame f;
    f.scale = {s, s};
    f.size = {static_cast<float>(screen.Width()) / s, static_cast<float>(screen.Height()) / s};
    return f;
}

bool Canvas::IsRootCanvas() const {
    for (const GameObject* o = Owner().Parent(); o; o = o->Parent())
        if (o->GetComponent<Canvas>()) return false;
    return true;
}

void Canvas::OnEnable() {
    laidOut_ = false;
    (void)EventSystem::Of(GetEngine());
}

}  // namespace engine
