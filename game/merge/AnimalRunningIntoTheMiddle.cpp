/*
 * Runs two animals to the world origin and cuts between cameras on the way. The start stores each
 * runner's distance, from which every update derives its step. When the two come close enough,
 * they are destroyed and the burst and merge script start; the camera clock runs on regardless.
 */
#include "game/merge/AnimalRunningIntoTheMiddle.h"

#include <glm/geometric.hpp>

#include "engine/core/Engine.h"
#include "game/merge/MergeAnimationScript.h"
#include "game/scheduler/CInvoker.h"

namespace zoofold {

namespace {

// Moves `object` towards the world origin by at most `step`, without overshooting.
void MoveTowardsOrigin(engine::GameObject& object, float step) {
    engine::Transform& t = object.GetTransform();
    const glm::vec3 p = t.Position();
    const float distance = glm::length(p);
    // Snapping within one step prevents overshoot and also keeps a zero distance out of the
    // division.
    t.SetPosition(distance <= step || distance <= 0.0f ? glm::vec3(0.0f) : p - p / distance * step);
}

}  // namespace

void AnimalRunningIntoTheMiddle::OnStart() {
    AnimalModelViewerBasic* runnerA = a.Get();
    AnimalModelViewerBasic* runnerB = b.Get();
    if (runnerA) a_startDistance = glm::length(runnerA->GetTransform().Position());
    if (runnerB) b_startDistance = glm::length(runnerB->GetTransform().Position());
    if (runnerA) runnerA->SetAnimal(animal_a);
    if (runnerB) runnerB->SetAnimal(Animal_b);
    // The lambda copies the handles instead of capturing this, and looks each runner up again when
    // it fires.
    CInvoker::InvokeDelayed(
        [a = a, b = b] {
            if (AnimalModelViewerBasic* v = a.Get()) v->SetAnimation("Run");
            if (AnimalModelViewerBasic* v = b.Get()) v->SetAnimation("Run");
        },
        0.05);
    if (runnerA) runnerA->Reiorient();
    if (runnerB) runnerB->Reiorient();
}

void AnimalRunningIntoTheMiddle::OnUpdate() {
    const auto dt = static_cast<float>(GetEngine().GetTime().DeltaTime());
    AnimalModelViewerBasic* runnerA = a.Get();
    AnimalModelViewerBasic* runnerB = b.Get();
    if (runnerA && runnerB && totalTime > 0) {
        // Dividing the stored start distance, not the remaining one, keeps the speed constant: 6
        // units over a totalTime of 2 with dt 0.02 gives a step of 0.06.
        MoveTowardsOrigin(runnerA->Owner(), a_startDistance / totalTime * dt);
        MoveTowardsOrigin(runnerB->Owner(), b_startDistance / totalTime * dt);
        const float apart =
            glm::length(runnerA->GetTransform().Position() - runnerB->GetTransform().Position());
        if (apart < MeetDistance) {
            GetEngine().Destroy(&runnerA->Owner());
            GetEngine().Destroy(&runnerB->Owner());
            // Gone at the end of this frame; until then the handles must not meet again.
            a.Reset();
            b.Reset();
            if (engine::ParticleSystem* burst = system.Get()) burst->Play();
            if (MergeAnimationScript* script = mergeAnimations.Get()) script->Begin();
        }
    }

    t += dt;
    const int count = static_cast<int>(cameraTimings.size());
    // An entry's t is when its camera takes over from the previous one. At most one cut happens
    // per frame, so a long frame that passes two catches up on the next update.
    if (index + 1 < count && t > cameraTimings[static_cast<std::size_t>(index + 1)].t) {
        if (engine::Camera* cam = cameraTimings[static_cast<std::size_t>(index)].cam.Get())
            cam->SetEnabled(false);
        ++index;
        if (engine::Camera* cam = cameraTimings[static_cast<std::size_t>(index)].cam.Get())
            cam->SetEnabled(true);
    }
}

}  // namespace zoofold
