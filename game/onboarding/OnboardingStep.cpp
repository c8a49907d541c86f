/*
 * Sets each flag before raising its event, so a listener calling back raises nothing twice.
 */
#include "game/onboarding/OnboardingStep.h"

namespace zoofold {

void OnboardingStep::Start() {
    if (started) return;
    started = true;
    OnStepStart.Raise(*this);
}

void OnboardingStep::Complete() {
    if (completed) return;
    completed = true;
    OnStepEnd.Raise(*this);
}

}  // namespace zoofold
