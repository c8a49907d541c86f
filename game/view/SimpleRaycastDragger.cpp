/*
 * Runs a drag as two states in OnUpdate: a press begins it, each frame whose ray hits reports a
 * point, and release ends it.
 */
#include "game/view/SimpleRaycastDragger.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/scene/Camera.h"
#include "game/view/PointerOverUi.h"

namespace zoofold {

void SimpleRaycastDragger::OnUpdate() {
    engine::Engine& engine = GetEngine();
    const engine::Input& input = engine.GetInput();
    if (!dragging_ && input.PointerPressedThisFrame() && !PointerOverUi::PressOverUi(engine)) {
        dragging_ = true;
        if (onDragBegin) onDragBegin();
    }
    if (!dragging_) return;
    // Release is tested before the ray, so the finish callback comes even when the pointer is over
    // no collider.
    if (!input.PointerHeld()) {
        dragging_ = false;
        if (onDragFinish) onDragFinish();
        return;
    }
    engine::Camera* camera = engine::Camera::Main(engine);
    if (!camera) return;
    const engine::Ray ray = camera->ScreenPointToRay(input.PointerPosition());
    engine::RaycastHit hit;
    // A miss does not end the drag; the object waits at its last point.
    if (!engine::Physics::Raycast(engine, ray.origin, ray.direction, hit, MaxDistance, raycastMask))
        return;
    if (onDrag) onDrag(hit.point);
    if (moveThisTransform) GetTransform().SetPosition(hit.point + positionOffset);
}

}  // namespace zoofold
