#pragma once
// Pulls a model's hands to two attach points in its animator's inverse-kinematics pass. The
// hands are given, or found by name among the object's descendants when it is created.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/scene/Animator.h"

namespace zoofold {

// Where the hands go.
struct IKHandPositions {
    engine::Handle<engine::GameObject> attachLeft;
    engine::Handle<engine::GameObject> attachRight;
};

class IKHands : public engine::Component, public engine::IAnimatorIKHandler {
  public:
    bool manuallySpecifyHands = true;
    engine::Handle<engine::GameObject> leftHandObj;
    engine::Handle<engine::GameObject> rightHandObj;
    std::string leftHandObjectName = "Hand_L";
    std::string rightHandObjectName = "Hand_R";
    IKHandPositions handPositions;
    float leftHandPositionWeight = 1.0f;
    float leftHandRotationWeight = 1.0f;
    float rightHandPositionWeight = 1.0f;
    float rightHandRotationWeight = 1.0f;
    bool isActive = true;
    engine::Handle<engine::Animator> animator;

    // Depth first: a child's whole subtree before the next child; null when absent.
    [[nodiscard]] static engine::GameObject* FindDescendant(engine::GameObject& root,
                                                            const std::string& name);

    void OnAnimatorIK(int layerIndex) override;

  protected:
    void OnCreate() override;
};

}  // namespace zoofold
