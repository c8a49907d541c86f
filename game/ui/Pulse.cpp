/*
 * Turns the time since enabling into a phase and applies it to the scale and position captured in
 * OnEnable. Working from those rest values each time keeps the changes from adding up.
 */
#include "game/ui/Pulse.h"

#include <cmath>
#include <numbers>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace zoofold {

float Pulse::Phase() const {
    // Without a usable period it stays at rest.
    if (period <= 0.0f) return 0.0f;
    const double elapsed = GetEngine().GetTime().UnscaledTime() - startTime_;
    const double turn = 2.0 * std::numbers::pi * elapsed / period;
    // With a period of 1 this gives 0 at the start, 0.5 at 0.25 s, 1 at 0.5 s and 0 again at 1 s.
    return static_cast<float>(0.5 - 0.5 * std::cos(turn));
}

void Pulse::OnEnable() {
    restScale_ = Owner().GetTransform().localScale;
    if (auto* rect = Owner().GetComponent<engine::RectTransform>())
        restPosition_ = rect->anchoredPosition();
    startTime_ = GetEngine().GetTime().UnscaledTime();
}

void Pulse::OnDisable() {
    // Restores the rest values, so the next OnEnable does not capture a pose from mid-cycle.
    Apply(0.0f);
}

void Pulse::OnUpdate() {
    Apply(Phase());
}

void Pulse::Apply(float phase) {
    Owner().GetTransform().localScale = restScale_ * (1.0f + scaleAmplitude * phase);
    if (auto* rect = Owner().GetComponent<engine::RectTransform>())
        rect->SetAnchoredPosition(restPosition_ + bob * phase);
}

}  // namespace zoofold
