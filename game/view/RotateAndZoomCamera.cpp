/*
 * Turns a rig about the vertical axis and slides its child camera along a fixed local direction,
 * easing both on each update. Viewer callbacks choose the look target, its offset and whether
 * drags count, then MeasureModels stores the models' centre and radius relative to that target.
 * OnUpdate works in a set order: heading, then camera distance, then look point, because the look
 * point is worked out from the world position the first two have just moved. While framing is on,
 * the free screen rectangle picks the distance and shifts the look point off the models' centre.
 */
#include "game/view/RotateAndZoomCamera.h"

#include <algorithm>
#include <cmath>
#include <span>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "game/view/PointerOverUi.h"
#include "game/view/ScreenFraming.h"

namespace zoofold {

namespace {

const glm::vec3 Up{0, 1, 0};

// Heading of a rotation around the vertical axis, degrees in 0..360.
float HeadingOf(const glm::quat& rotation) {
    const glm::vec3 f = rotation * glm::vec3(0, 0, 1);
    // A forward of (1, 0, 0) gives 90; (-1, 0, 0) gives -90, which the next step turns into 270.
    float degrees = glm::degrees(std::atan2(f.x, f.z));
    if (degrees < 0) degrees += 360.0f;
    return degrees;
}

glm::quat Nlerp(glm::quat from, glm::quat to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // A quaternion and its negative are the same rotation; flipping one takes the shorter arc and
    // keeps the blend from cancelling out before it is normalised.
    if (glm::dot(from, to) < 0) to = -to;
    return glm::normalize(from * (1.0f - t) + to * t);
}

}  // namespace

void RotateAndZoomCamera::OnCreate() {
    Subscribe();
}

void RotateAndZoomCamera::Subscribe() {
    // Both OnCreate and OnStart come through here. A second registration would overwrite the
    // tokens, and OnDestroy could then no longer remove the first callbacks.
    if (subscribed_) return;
    subscribed_ = true;
    if (auto* viewer = standardViewer.Get())
        standardToken_ = viewer->OnAnimalChanged.Add([this](Animal* a) { OnStandardChanged(a); });
    if (auto* viewer = mergeViewer.Get())
        mergeToken_ = viewer->OnAnimalChanged.Add([this](Animal* a) { OnMergeChanged(a); });
}

void RotateAndZoomCamera::OnDestroy() {
    // The callbacks capture `this`, so they must be gone before the component is.
    if (auto* viewer = standardViewer.Get()) viewer->OnAnimalChanged.Remove(standardToken_);
    if (auto* viewer = mergeViewer.Get()) viewer->OnAnimalChanged.Remove(mergeToken_);
}

void RotateAndZoomCamera::OnStandardChanged(Animal* /*animal*/) {
    userControls = true;
    lookOffset = AnimalLookOffset;
    AnimalModelViewer* viewer = standardViewer.Get();
    // Without a current model the previous look target stays.
    if (viewer && viewer->currentAnimal)
        if (engine::GameObject* model = viewer->currentAnimalModel.Get()) lookTarget = model;
    MeasureModels();
}

void RotateAndZoomCamera::OnMergeChanged(Animal* animal) {
    // A null animal ends the preview. The heading is not restored: the rig stays where the preview
    // turned it until the player drags.
    if (!animal) {
        userControls = true;
        lookOffset = AnimalLookOffset;
        AnimalModelViewer* viewer = standardViewer.Get();
        lookTarget = viewer ? viewer->currentAnimalModel.Get() : nullptr;
        if (auto* marker = tempTransform.Get()) marker->SetActive(false);
        MeasureModels();
        return;
    }
    userControls = false;
    engine::GameObject* marker = tempTransform.Get();
    if (marker) {
        AnimalModelViewer* a = standardViewer.Get();
        AnimalModelViewer* b = mergeViewer.Get();
        engine::GameObject* modelA = a ? a->currentAnimalModel.Get() : nullptr;
        engine::GameObject* modelB = b ? b->currentAnimalModel.Get() : nullptr;
        // The marker stands midway between the two models; if either is absent it keeps its
        // earlier position.
        if (modelA && modelB)
            marker->GetTransform().SetPosition(
                (modelA->GetTransform().Position() + modelB->GetTransform().Position()) * 0.5f);
        marker->SetActive(true);
    }
    // Only goals are set here; OnUpdate eases the rig towards them. Where framing succeeds, the
    // distance is chosen anew from the free rectangle.
    distance = PreviewDistance;
    YRotation = PreviewYRotation;
    lookTarget = marker;
    lookOffset = PreviewLookOffset;
    MeasureModels();
}

void RotateAndZoomCamera::MeasureModels() {
    // Cleared first, so that each early return below leaves OnUpdate with the plain look offset.
    framed_ = false;
    engine::GameObject* target = lookTarget.Get();
    if (uiCover.empty() || !target) return;
    // The shown animal, and the preview with it while the pair is framed.
    std::vector<AnimalModelViewer*> viewers{standardViewer.Get()};
    if (target == tempTransform.Get()) viewers.push_back(mergeViewer.Get());
    std::optional<WorldBounds> bounds;
    for (AnimalModelViewer* v : viewers) {
        engine::GameObject* model = v ? v->currentAnimalModel.Get() : nullptr;
        if (!model) continue;
        if (auto b = ModelBounds(GetEngine(), *model)) {
            if (!bounds)
                bounds = b;
            else
                bounds->Add(*b);
        }
    }
    if (!bounds) return;
    framed_ = true;
    // Kept relative to the target, so the centre follows a moving target without measuring the
    // meshes again.
    frameOffset_ = bounds->Center() - target->GetTransform().Position();
    frameRadius_ = bounds->Radius();
    framedIn_ = {};  // the distance follows on the next frame
}

engine::Rect RotateAndZoomCamera::FreeRect() {
    const engine::Camera* camera = cam.Get();
    const glm::vec2 size = camera ? glm::vec2(camera->TargetSize()) : glm::vec2(0.0f);
    std::vector<engine::Rect> cover = ActiveScreenRects(uiCover);
    cover.push_back({0, 0, size.x, size.y});  // the screen, last: a new size is a new key
    // Two active panels give three entries, the last being the screen; hiding one panel shortens
    // the list, so the search runs again. Otherwise the costly search is skipped.
    if (cover != coverSeen_) {
        freeSeen_ = LargestFreeRect(cover.back(), std::span(cover).first(cover.size() - 1));
        coverSeen_ = std::move(cover);
    }
    return freeSeen_;
}

void RotateAndZoomCamera::OnStart() {
    Subscribe();
    if (auto* icon = rotationIconRenderer.Get()) {
        // OnUpdate overwrites the icon's colour with a faded one, so the full colour has to be
        // kept apart.
        spriteColour = icon->color;
        if (auto* clips = icon->Owner().GetComponent<engine::Animator>())
            clips->Play("RotateYAxis");
    }
    // Starting from the rig's own heading keeps the first update from swinging it round.
    YRotation = HeadingOf(GetTransform().localRotation);
}

bool RotateAndZoomCamera::Interacting() const {
    engine::Engine& engine = GetEngine();
    if (engine.App().IsEditor()) return false;
    const engine::Input& input = engine.GetInput();
    if (!input.PointerHeld()) return false;
    // The pointer's present position is tested, not where it was pressed, so a drag stops counting
    // while it is over UI.
    return !PointerOverUi::At(engine, input.PointerPosition());
}

void RotateAndZoomCamera::OnUpdate() {
    engine::GameObject* target = lookTarget.Get();
    if (!target) return;
    engine::Engine& engine = GetEngine();
    const float dt = static_cast<float>(engine.GetTime().DeltaTime());

    const bool interacting = Interacting();
    // During the preview a drag moves nothing, yet `interacting` still drives the hint's fade
    // below.
    if (interacting && userControls) {
        const glm::vec2 delta = engine.GetInput().PointerDelta();
        YRotation += PointerOverUi::DragUnits(engine, delta.x) * rotationSpeed;
        distance -= PointerOverUi::DragUnits(engine, delta.y) * zoomSpeed;
    }

    // Keep the rig's tilt and roll, replace its heading.
    engine::Transform& rig = GetTransform();
    const glm::quat current = rig.localRotation;
    // With a current heading of 30 and YRotation 50, this turns back by 30 and the next line
    // forward by 50. YRotation may run past 360: 370 gives the same turn as 10.
    const glm::quat tiltRoll = glm::angleAxis(glm::radians(-HeadingOf(current)), Up) * current;
    const glm::quat wanted = glm::angleAxis(glm::radians(YRotation), Up) * tiltRoll;
    rig.localRotation = Nlerp(current, wanted, dt * 3.0f);

    // At a rate of 2 per second, a full fade takes half a second either way.
    interract_t = std::clamp(interract_t + (interacting ? 1.0f : -1.0f) * dt * 2.0f, 0.0f, 1.0f);
    if (auto* icon = rotationIconRenderer.Get()) {
        glm::vec4 c{spriteColour.r, spriteColour.g, spriteColour.b, spriteColour.a};
        const float length = glm::length(c);
        // Caps the length of the four-part colour. Opaque white has length 2, so at interract_t 1
        // each part becomes 0.5, and at 0 the icon vanishes.
        if (length > interract_t && length > 0) c *= interract_t / length;
        icon->color = {c.x, c.y, c.z, c.w};
    }
    if (auto* hints = group.Get()) hints->alpha = interract_t;

    distance = std::clamp(distance, minDistance, maxDistance);

    const float follow = std::min(dt * 3.0f, 1.0f);
    engine::Camera* camera = cam.Get();
    if (!camera) return;
    glm::vec3 direction{0.0f};
    if (auto* reference = zoomReference.Get()) {
        const glm::vec3 local = reference->GetTransform().localPosition;
        // A reference at its parent's origin has no direction to normalise; the zero vector then
        // draws the camera to the pivot.
        if (glm::length(local) >= 0.00001f) direction = glm::normalize(local);
    }
    engine::Transform& camTransform = camera->GetTransform();
    camTransform.localPosition += (direction * distance - camTransform.localPosition) * follow;

    glm::vec3 goal = target->GetTransform().Position() + Up * lookOffset;
    if (framed_) {
        // Keep the models' centre on the ray through the free rectangle's centre: the look
        // point sits that far off the centre, at the centre's distance.
        const engine::Rect free = FreeRect();
        const Framing framing = FrameSphere(*camera, free, frameRadius_);
        // The distance is chosen only when the free rectangle changes, so the player's zoom holds
        // in between. The camera starts easing to it on the next update, as its move for this one
        // is done.
        if (!(free == framedIn_)) {
            framedIn_ = free;
            distance = std::clamp(framing.distance, minDistance, maxDistance);
        }
        const glm::vec3 centre = target->GetTransform().Position() + frameOffset_;
        const float depth = glm::length(centre - camTransform.Position());
        // Once the centre lies on the wanted ray, it equals the camera's position plus direction
        // times depth, so the goal falls straight ahead and the camera stops turning.
        goal = centre + (camTransform.Forward() - framing.direction) * depth;
    }
    lookTargetPosition += (goal - lookTargetPosition) * follow;
    camTransform.LookAt(lookTargetPosition);
}

}  // namespace zoofold
