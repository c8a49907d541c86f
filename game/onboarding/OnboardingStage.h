#pragma once
// An authored sequence of onboarding steps. Steps are handed to controls by weak handle; a deque
// keeps each one in place as more are added.
#include <deque>
#include <functional>
#include <string>

#include "game/onboarding/OnboardingStep.h"

namespace zoofold {

class OnboardingStage {
  public:
    // After StepStartDelay seconds (at once when it is 0 or less): the step's end logs
    // "Step Complete!" and runs `OnComplete`, then the step starts. An index outside the steps
    // does nothing.
    void StartStep(int index, std::function<void()> OnComplete);

    std::string DebugName = "Stage Name";
    std::deque<OnboardingStep> steps;
    bool AutoStart = true;
    float StepStartDelay = 0.0f;
};

}  // namespace zoofold
