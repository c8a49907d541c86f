/*
 * Switches a button between its looks and ties it to an onboarding step: the start of a step
 * highlights it and adds a click listener, a press completes the step, and the step's end restores
 * the look. The listener token and the step handle belong together, and StopListening clears both.
 */
#include "game/ui/UIButton.h"

#include "engine/ui/Selectable.h"

namespace zoofold {

// Parts that are missing are skipped, and the rest of the look still applies.
void UIButton::Apply(bool interactable, bool decorated, float alpha) {
    if (auto* button = Owner().GetComponent<engine::Button>()) button->interactable = interactable;
    if (engine::GameObject* o = highlight.Get()) o->SetActive(decorated);
    if (engine::GameObject* o = fingerPointer.Get()) o->SetActive(decorated);
    if (engine::CanvasGroup* g = canvasGroup.Get()) g->alpha = alpha;
}

void UIButton::Disable() {
    Apply(false, false, DisabledAlpha);
}
void UIButton::Enable() {
    Apply(true, false, 1.0f);
}
void UIButton::Highlight() {
    Apply(true, true, 1.0f);
}

void UIButton::OnOnboardingStepStarted(IOnboardingStep& step) {
    // There is room for one token only, so an earlier step's listener must go before its token is
    // overwritten.
    StopListening();
    Highlight();
    // The end of the step, however it comes, takes the click listener off again (unless the
    // button waits for a later step by then).
    step.StepEnded().Add([self = engine::Handle<UIButton>(this)](IOnboardingStep& ended) {
        if (UIButton* b = self.Get()) {
            b->Enable();
            if (b->_step.Get() == &ended) b->StopListening();
        }
    });
    _step = &step;
    if (auto* button = Owner().GetComponent<engine::Button>())
        stepListener_ = button->onClick.Add([self = engine::Handle<UIButton>(this)] {
            if (UIButton* b = self.Get()) b->OnboardingStepComplete();
        });
}

void UIButton::OnboardingStepComplete() {
    // Completing can run the StepEnded handler, which already stops listening; the call below also
    // covers a step that no longer exists.
    CompleteIfAlive(_step);
    StopListening();
}

void UIButton::StopListening() {
    if (auto* button = Owner().GetComponent<engine::Button>())
        button->onClick.Remove(stepListener_);
    stepListener_ = {};
    _step.Reset();
}

}  // namespace zoofold
