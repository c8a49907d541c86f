#pragma once
// Looks of a plain menu button during onboarding: disabled (faded), enabled, or highlighted
// with its highlight and finger pointer; a highlighted button completes the onboarding step it
// waits for when pressed.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/events/CallbackList.h"
#include "engine/ui/CanvasGroup.h"
#include "game/ui/IOnboardingStep.h"

namespace zoofold {

class UIButton : public engine::Component {
  public:
    static constexpr float DisabledAlpha = 0.3f;

    engine::Handle<engine::GameObject> highlight;
    engine::Handle<engine::GameObject> fingerPointer;
    engine::Handle<engine::CanvasGroup> canvasGroup;
    // The onboarding step it waits for; not owned.
    engine::Handle<IOnboardingStep> _step;

    void Disable();
    void Enable();
    void Highlight();
    void OnOnboardingStepStarted(IOnboardingStep& step);
    // Completes the awaited step and stops listening for it.
    void OnboardingStepComplete();

  private:
    void Apply(bool interactable, bool decorated, float alpha);
    void StopListening();
    engine::CallbackToken stepListener_;
};

}  // namespace zoofold
