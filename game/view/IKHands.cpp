/*
 * Finds the animator and hands at creation, then on each IK callback tells the animator which bone
 * is each hand, how strongly to pull it and where to. Attach points, weights and isActive are read
 * anew on every pass, so they can change while the model is playing.
 */
#include "game/view/IKHands.h"

namespace zoofold {

// The root's own name is not tested, and the first match wins when a name occurs twice.
engine::GameObject* IKHands::FindDescendant(engine::GameObject& root, const std::string& name) {
    for (engine::GameObject* child : root.Children()) {
        if (child->Name() == name) return child;
        if (engine::GameObject* found = FindDescendant(*child, name)) return found;
    }
    return nullptr;
}

void IKHands::OnCreate() {
    if (!animator.Get()) animator = Owner().GetComponent<engine::Animator>();
    // Given hands are kept as they are; otherwise the search overwrites both, with null for a name
    // not found.
    if (manuallySpecifyHands) return;
    leftHandObj = FindDescendant(Owner(), leftHandObjectName);
    rightHandObj = FindDescendant(Owner(), rightHandObjectName);
}

void IKHands::OnAnimatorIK(int /*layerIndex*/) {
    engine::Animator* anim = animator.Get();
    if (!isActive || !anim) return;
    struct Side {
        engine::GameObject* hand;
        engine::GameObject* attach;
        engine::AvatarIKGoal goal;
        float positionWeight;
        float rotationWeight;
    };
    const Side sides[] = {
        {leftHandObj.Get(), handPositions.attachLeft.Get(), engine::AvatarIKGoal::LeftHand,
         leftHandPositionWeight, leftHandRotationWeight},
        {rightHandObj.Get(), handPositions.attachRight.Get(), engine::AvatarIKGoal::RightHand,
         rightHandPositionWeight, rightHandRotationWeight},
    };
    for (const Side& side : sides) {
        // The sides are independent: a missing hand skips that side and leaves the other working.
        if (!side.hand) continue;
        anim->SetIKBone(side.goal, side.hand);
        anim->SetIKPositionWeight(side.goal, side.positionWeight);
        anim->SetIKRotationWeight(side.goal, side.rotationWeight);
        if (!side.attach) continue;
        anim->SetIKPosition(side.goal, side.attach->GetTransform().Position());
        anim->SetIKRotation(side.goal, side.attach->GetTransform().Rotation());
    }
}

}  // namespace zoofold
