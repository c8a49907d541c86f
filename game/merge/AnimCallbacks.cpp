/*
 * Turns the names of animation events into activating, deactivating or destroying one object,
 * matching the name exactly and ignoring other names.
 */
#include "game/merge/AnimCallbacks.h"

#include "engine/core/Engine.h"

namespace zoofold {

void AnimCallbacks::OnCreate() {
    // Runs at creation, so a target assigned before then is kept and only an unset one falls back
    // to the owner.
    if (referenceObject.Raw() == nullptr) referenceObject = &Owner();
}

void AnimCallbacks::DisableObject() {
    if (engine::GameObject* o = referenceObject.Get()) o->SetActive(false);
}

void AnimCallbacks::EnableObject() {
    if (engine::GameObject* o = referenceObject.Get()) o->SetActive(true);
}

void AnimCallbacks::DestroyObject() {
    if (engine::GameObject* o = referenceObject.Get()) GetEngine().Destroy(o);
}

void AnimCallbacks::OnAnimationEvent(const engine::AnimationEvent& event) {
    if (event.functionName == "DisableObject")
        DisableObject();
    else if (event.functionName == "EnableObject")
        EnableObject();
    else if (event.functionName == "DestroyObject")
        DestroyObject();
}

}  // namespace zoofold
