/*
 * Eases the camera to where the shown model fits the largest screen area its UI cover leaves free.
 * The blend weight climbs while camera, model and cover are all present and drops to 0 once one is
 * missing, so the next reveal eases in afresh.
 */
#include "game/view/RevealFraming.h"

#include <algorithm>

#include <glm/common.hpp>

#include "engine/core/Engine.h"
#include "game/view/ScreenFraming.h"

namespace zoofold {

void RevealFraming::OnLateUpdate() {
    engine::Camera* cam = camera.Get();
    AnimalModelViewer* shown = viewer.Get();
    engine::GameObject* model = shown ? shown->currentAnimalModel.Get() : nullptr;
    const std::vector<engine::Rect> cover = ActiveScreenRects(uiCover);
    if (!cam || !model || cover.empty()) {
        weight_ = 0.0f;
        return;
    }
    if (measured_.Get() != model) {
        const auto bounds = ModelBounds(GetEngine(), *model);
        // The measured model stays unchanged here, so measuring is tried again next frame.
        if (!bounds) return;
        measured_ = model;
        // Relative to the model, so an animated model keeps its frame.
        centre_ = bounds->Center() - model->GetTransform().Position();
        radius_ = bounds->Radius();
    }
    const float dt = static_cast<float>(GetEngine().GetTime().DeltaTime());
    // With a blendTime of 0.5, a frame of 0.1 seconds adds 0.2; zero or less jumps to full weight.
    weight_ = blendTime > 0 ? std::min(1.0f, weight_ + dt / blendTime) : 1.0f;
    const glm::vec2 size = glm::vec2(cam->TargetSize());
    const Framing framing =
        FrameSphere(*cam, LargestFreeRect({0, 0, size.x, size.y}, cover), radius_);
    glm::vec3 wanted =
        model->GetTransform().Position() + centre_ - framing.direction * framing.distance;
    wanted.y = std::max(wanted.y, lowestHeight);
    engine::Transform& t = cam->GetTransform();
    // Smoothstep: a weight of 0.25 gives about 0.16 and 0.5 gives 0.5, flat at both ends.
    const float s = weight_ * weight_ * (3.0f - 2.0f * weight_);
    t.SetPosition(glm::mix(t.Position(), wanted, s));
}

}  // namespace zoofold
