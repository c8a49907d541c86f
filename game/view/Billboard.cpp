/*
 * Copies the camera's rotation instead of aiming at its position, so objects following the same
 * camera stay parallel to each other.
 */
#include "game/view/Billboard.h"

#include "engine/core/GameObject.h"

namespace zoofold {

void Billboard::OnLateUpdate() {
    if (!looked_) {
        looked_ = true;
        cam = specifyCamera ? overrideCamera.Get() : engine::Camera::Main(GetEngine());
    }
    engine::Camera* camera = cam.Get();
    if (!camera) return;
    engine::Transform& t = GetTransform();
    t.SetRotation(camera->GetTransform().Rotation());
}

}  // namespace zoofold
