#pragma once
// Lets events placed in animation clips deactivate, activate or destroy an object: the clip's
// event names the operation ("DisableObject", "EnableObject", "DestroyObject").
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/scene/Animator.h"

namespace zoofold {

class AnimCallbacks : public engine::Component, public engine::IAnimationEventReceiver {
  public:
    // The object acted on; its own object when left unset.
    engine::Handle<engine::GameObject> referenceObject;

    void DisableObject();
    void EnableObject();
    void DestroyObject();

    void OnAnimationEvent(const engine::AnimationEvent& event) override;

  protected:
    void OnCreate() override;
};

}  // namespace zoofold
