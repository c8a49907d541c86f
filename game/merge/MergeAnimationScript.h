#pragma once
// The merge screen's step sequencer: fourteen authored steps, chained at start into a fixed
// sequence with a pause before each, started once when the runners meet. Leaving the screen
// cancels it (cancelAnimation), so running timed steps stop without completing.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "game/merge/ScriptedAnimation.h"
#include "game/merge/ScriptedAnimationSteps.h"

namespace zoofold {

class MergeAnimationScript : public engine::Component {
  public:
    // Seconds between the result panel and the continue button.
    static constexpr float ContinueButtonDelay = 2.0f;

    engine::Handle<Animation_UniformScale> scaleUpAnimationA;
    engine::Handle<Animation_SwapObjectsOut> enableMagic;
    engine::Handle<Animation_UniformScale> scaleUpAnimationB;
    engine::Handle<Animation_SwapObjectsOut> turnOffMagic;
    engine::Handle<Animation_PlayClip> playEggShake;
    engine::Handle<Animation_RotateAxis> rotateCamera;
    engine::Handle<Animation_RotateAxis> rotateCamera2;
    engine::Handle<Animation_SwapObjectsOut> enableCrackedEgg;
    engine::Handle<Animation_EggCrack> eggCrack;
    engine::Handle<Animation_DestroyOverTime> destroyShell;
    engine::Handle<Animation_ViewAnimal> animalViewer;
    engine::Handle<Animation_SwapObjectsOut> showCanvas;
    engine::Handle<Animation_SwapObjectsOut> showContinueButton;
    engine::Handle<Animation_PlayClip> cameraBoom;

    // Built when the component starts.
    std::vector<ScriptedAnimationDelay> animationSequence;

    // Class-level: set when the merge screen is left; running timed steps then stop.
    [[nodiscard]] static bool& cancelAnimation();

    // The animal the animalViewer step reveals.
    void SetAnimal(Animal* animal);
    // Chains each entry to the completion of the one before, then plays the first.
    void Begin();

  protected:
    void OnStart() override;
    // A desktop test aid: the Space key calls Begin().
    void OnUpdate() override;
};

}  // namespace zoofold
