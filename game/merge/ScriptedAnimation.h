#pragma once
// Steps of the scripted merge sequence. A step plays and raises OnComplete once when it has
// finished; an async step runs a timed loop over its totalTime, stopping without completing
// when the sequence is cancelled.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/events/CallbackList.h"
#include "engine/routines/Routine.h"

namespace zoofold {

class ScriptedAnimation : public engine::Component {
  public:
    // Raised when the step has finished.
    engine::CallbackList<> OnComplete;

    virtual void Play() = 0;
    void Complete() { OnComplete.Raise(); }
};

class ScriptedAnimation_Async : public ScriptedAnimation {
  public:
    float totalTime = 1.0f;  // seconds

    // Runs the timed loop: OnFrame with the progress every frame, the first call at once.
    void Play() override;
    // `delta` is the progress 0..1; it may slightly exceed 1 on the last frame.
    virtual void OnFrame(float delta) = 0;

  private:
    engine::Routine TimedLoop();
};

// One entry of a sequence: a step and the pause before it.
struct ScriptedAnimationDelay {
    engine::Handle<ScriptedAnimation> animation;
    float delay = 0.0f;  // seconds
};

}  // namespace zoofold
