/*
 * Drives timed steps through a per-frame routine that turns elapsed time into progress.
 */
#include "game/merge/ScriptedAnimation.h"

#include "engine/core/Engine.h"
#include "game/merge/MergeAnimationScript.h"

namespace zoofold {

void ScriptedAnimation_Async::Play() {
    StartRoutine(TimedLoop());
}

engine::Routine ScriptedAnimation_Async::TimedLoop() {
    float progress = 0.0f;
    for (;;) {
        const auto dt = static_cast<float>(GetEngine().GetTime().DeltaTime());
        progress += totalTime > 0 ? dt / totalTime : 1.0f;
        OnFrame(progress);
        if (MergeAnimationScript::cancelAnimation()) co_return;
        // With totalTime 1 and frames of 0.4 seconds, OnFrame gets 0.4, 0.8 and 1.2, and
        // completion follows one frame after the last call.
        co_await engine::NextFrame{};
        if (progress >= 1.0f) {
            Complete();
            co_return;
        }
    }
}

}  // namespace zoofold
