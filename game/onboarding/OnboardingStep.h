#pragma once
// One step of an onboarding stage: started once (the wired control highlights itself), completed
// once (the control was used). `Data` is the argument for the control: an animal name, a tab
// number.
#include <string>

#include "engine/events/CallbackList.h"
#include "game/ui/IOnboardingStep.h"

namespace zoofold {

class OnboardingStep final : public IOnboardingStep {
  public:
    OnboardingStep() = default;
    explicit OnboardingStep(std::string data) : Data(std::move(data)) {}

    // Raises OnStepStart the first time.
    void Start();
    // Raises OnStepEnd the first time.
    void Complete() override;

    [[nodiscard]] const std::string& StepData() const override { return Data; }
    [[nodiscard]] engine::CallbackList<IOnboardingStep&>& StepEnded() override { return OnStepEnd; }

    engine::CallbackList<IOnboardingStep&> OnStepStart;
    engine::CallbackList<IOnboardingStep&> OnStepEnd;
    std::string Data;
    bool started = false;
    bool completed = false;
};

}  // namespace zoofold
