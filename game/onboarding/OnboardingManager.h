#pragma once
// Runs the authored onboarding stages on "Main": the stored stage and step say where the guide
// stopped, a finished stage is never repeated, and a stage left half-way restarts from its first
// step.
#include <deque>

#include "engine/core/Component.h"
#include "game/onboarding/OnboardingStage.h"
#include "game/storage/DatabasedVariable.h"

namespace zoofold {

class OnboardingManager final : public engine::Component {
  public:
    static constexpr double StartDelay = 1.0;
    static constexpr double NextStepDelay = 0.05;

    // Starts the stage after a second when it is the stored one (for stages that do not start by
    // themselves).
    void StartStage(int index);
    // The current stage starts at the next load of "Main" even when it does not auto-start.
    void TriggerNextStepOnReload();
    // Whether every stage is finished.
    [[nodiscard]] bool Finished() const;

    std::deque<OnboardingStage> stages;
    DatabasedVariable<int> StageIndex{"StageIndex", 0};
    DatabasedVariable<int> StepIndex{"StepIndex", 0};
    DatabasedVariable<bool> TriggerNextStepOnReloadDB{"TriggerOnNext", false};

  protected:
    void OnStart() override;
    void OnDestroy() override;

  private:
    void updateStep();
    void StepDone();
    void UpdateStepAfter(double seconds);
};

}  // namespace zoofold
