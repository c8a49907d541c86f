/*
 * Starts one step and links its end to the caller's callback, at once or after a delay.
 */
#include "game/onboarding/OnboardingStage.h"

#include <memory>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/Handle.h"
#include "game/scheduler/CInvoker.h"

namespace zoofold {

void OnboardingStage::StartStep(int index, std::function<void()> OnComplete) {
    if (index < 0 || static_cast<std::size_t>(index) >= steps.size()) return;
    auto& step = steps[static_cast<std::size_t>(index)];
    // The step may be gone (its screen left) by the time a delayed start runs.
    auto start = [handle = engine::Handle<IOnboardingStep>(&step),
                  OnComplete = std::move(OnComplete)]() mutable {
        // The cast back is valid because the handle was made from an OnboardingStep in steps.
        auto* live = static_cast<OnboardingStep*>(handle.Get());
        if (!live) return;
        // Attached before Start, as a listener of OnStepStart may complete the step during that
        // call, and the end is raised only once.
        live->OnStepEnd.Add([OnComplete = std::move(OnComplete)](IOnboardingStep&) {
            engine::Engine::Get().Log().Info("Step Complete!");
            if (OnComplete) OnComplete();
        });
        live->Start();
    };
    if (StepStartDelay > 0.0f)
        CInvoker::InvokeDelayed(std::move(start), StepStartDelay);
    else
        start();
}

}  // namespace zoofold
