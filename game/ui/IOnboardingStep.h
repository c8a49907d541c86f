#pragma once
// What a control needs of an onboarding step to react to it: the step's argument, a way to
// complete it, and its end event. The onboarding records implement it; controls never own one
// and hold it by weak handle (engine::Handle<IOnboardingStep>), which clears when the step is
// destroyed.
#include <memory>
#include <string>

#include "engine/core/Handle.h"
#include "engine/events/CallbackList.h"

namespace zoofold {

class IOnboardingStep {
  public:
    IOnboardingStep() : life_(std::make_shared<engine::Life>()) {}
    // A copy is a step of its own: handles to the original do not reach it.
    IOnboardingStep(const IOnboardingStep&) : IOnboardingStep() {}
    IOnboardingStep& operator=(const IOnboardingStep&) noexcept { return *this; }
    virtual ~IOnboardingStep() { life_->alive = false; }

    // The argument for the control: an animal name, a tab number.
    [[nodiscard]] virtual const std::string& StepData() const = 0;
    // Completes the step (once; later calls do nothing).
    virtual void Complete() = 0;
    // Raised once when the step completes.
    [[nodiscard]] virtual engine::CallbackList<IOnboardingStep&>& StepEnded() = 0;

    // Shared with every handle to this step; cleared when the step is destroyed.
    [[nodiscard]] const std::shared_ptr<engine::Life>& LifeToken() const noexcept { return life_; }

  private:
    std::shared_ptr<engine::Life> life_;
};

// Completes the step behind `step` if it still exists.
inline void CompleteIfAlive(const engine::Handle<IOnboardingStep>& step) {
    if (IOnboardingStep* s = step.Get()) s->Complete();
}

}  // namespace zoofold
