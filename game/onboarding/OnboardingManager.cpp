/*
 * Walks the player through the stages one step at a time. OnStart or StartStage schedules
 * updateStep, which starts the stored step; that step's end calls StepDone, which stores the next
 * index and schedules updateStep again. After the last step the stage index moves on, and the new
 * stage waits for OnStart or StartStage. Delayed calls and step callbacks hold handles, so they do
 * nothing once the manager is gone.
 */
#include "game/onboarding/OnboardingManager.h"

#include <fmt/format.h>

#include "engine/core/Engine.h"
#include "engine/core/Handle.h"
#include "game/ads/ZoofoldManagerAnalytics.h"
#include "game/scheduler/CInvoker.h"

namespace zoofold {

bool OnboardingManager::Finished() const {
    return StageIndex.Value() >= static_cast<int>(stages.size());
}

void OnboardingManager::OnStart() {
    if (Finished()) return;
    const OnboardingStage& stage = stages[static_cast<std::size_t>(StageIndex.Value())];
    if (stage.AutoStart || TriggerNextStepOnReloadDB.Value()) {
        // Cleared before the start so that one request serves one load only.
        TriggerNextStepOnReloadDB = false;
        UpdateStepAfter(StartDelay);
    }
}

void OnboardingManager::OnDestroy() {
    StepIndex = 0;
}

void OnboardingManager::StartStage(int index) {
    if (index == StageIndex.Value()) UpdateStepAfter(StartDelay);
}

void OnboardingManager::TriggerNextStepOnReload() {
    TriggerNextStepOnReloadDB = true;
}

void OnboardingManager::UpdateStepAfter(double seconds) {
    CInvoker::InvokeDelayed(
        [self = engine::Handle<OnboardingManager>(this)] {
            if (auto* manager = self.Get()) manager->updateStep();
        },
        seconds);
}

void OnboardingManager::updateStep() {
    if (Finished()) return;
    const int stage = StageIndex.Value();
    const int step = StepIndex.Value();
    GetEngine().Log().Info(fmt::format("Starting Onboarding ({0}:{1})", stage, step));
    stages[static_cast<std::size_t>(stage)].StartStep(
        step, [self = engine::Handle<OnboardingManager>(this)] {
            if (auto* manager = self.Get()) manager->StepDone();
        });
}

void OnboardingManager::StepDone() {
    const int stage = StageIndex.Value();
    if (stage < 0 || stage >= static_cast<int>(stages.size())) return;
    // In a stage of 3 steps the stored index goes 0, 1, 2; reaching 3 ends the stage and the index
    // returns to 0.
    StepIndex = StepIndex.Value() + 1;
    const auto steps = static_cast<int>(stages[static_cast<std::size_t>(stage)].steps.size());
    if (StepIndex.Value() < steps) {
        UpdateStepAfter(NextStepDelay);
        return;
    }
    ZoofoldManager::Analytics::TrackOnboardingStageComplete(stage);
    StepIndex = 0;
    StageIndex = stage + 1;
}

}  // namespace zoofold
