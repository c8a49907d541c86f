/*
 * Takes the rotation and offset once at start. The offset is not turned with the anchor, so a
 * spinning anchor does not swing the object around it.
 */
#include "game/view/HoverAbove.h"

namespace zoofold {

void HoverAbove::OnStart() {
    rotation_ = GetTransform().Rotation();
    if (auto* anchor = hoverTransform.Get())
        offset_ = GetTransform().Position() - anchor->GetTransform().Position();
}

void HoverAbove::OnLateUpdate() {
    engine::GameObject* anchor = hoverTransform.Get();
    if (!anchor) return;
    GetTransform().SetPosition(anchor->GetTransform().Position() + offset_);
    if (keepOrientation) GetTransform().SetRotation(rotation_);
}

}  // namespace zoofold
