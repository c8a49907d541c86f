#pragma once
// Fades and gates a whole UI subtree: nested groups multiply their alpha and AND their
// interactable and blocksRaycasts flags, up to a group that ignores its parents.
#include "engine/core/Component.h"

namespace engine {

class GameObject;

// What the enabled groups above an object (itself included) add up to.
struct GroupState {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Alpha, interactable and blocksRaycasts for a subtree.
class CanvasGroup : public Component {
  public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    // Stops the walk up: groups above this one do not apply to its subtree.
    bool ignoreParentGroups = false;

    // Combines `outer` (the groups above) with this group.
    [[nodiscard]] GroupState Apply(const GroupState& outer) const noexcept;
    // The state of the enabled groups on `object` and its ancestors.
    [[nodiscard]] static GroupState Effective(const GameObject& object);
};

// Clips the drawing and hit testing of its subtree to its own rectangle (a scroll viewport).
class RectMask : public Component {};

}  // namespace engine
