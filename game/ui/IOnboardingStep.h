#pragma once
// What a control needs of an onboarding step to react to it: the step's argument, a way to
// complete it, and its end event. The onboarding records implement it; controls never own one.
#include <string>

#include "engine/events/CallbackList.h"

namespace zoofold {

class IOnboardingStep {
  public:
    virtual ~IOnboardingStep() = default;
    // The argument for the control: an animal name, a tab number.
    [[nodiscard]] virtual const std::string& StepData() const = 0;
    // Completes the step (once; later calls do nothing).
    virtual void Complete() = 0;
    // Raised once when the step completes.
    [[nodiscard]] virtual engine::CallbackList<IOnboardingStep&>& StepEnded() = 0;
};

}  // namespace zoofold
