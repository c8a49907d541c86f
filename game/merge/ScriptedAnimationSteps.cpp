/*
 * Carries out the individual merge steps. Timed steps change their target a little in each OnFrame
 * call, while the others act in Play and call Complete either at once or from a later callback,
 * which is what lets the sequence move on. Delayed callbacks look their handles up again, so
 * objects destroyed in the meantime are skipped.
 */
#include "game/merge/ScriptedAnimationSteps.h"

#include "engine/core/Engine.h"
#include "engine/scene/Random.h"
#include "game/scheduler/CInvoker.h"

namespace zoofold {

void Animation_UniformScale::OnFrame(float delta) {
    engine::GameObject* target = scaledObject.Get();
    if (!target) return;
    // With startScale 0.5, endScale 1.5 and a curve value of 0.25, the scale is 0.5 + 0.25 * 1 =
    // 0.75.
    const float s = startScale + scaleCurve.Evaluate(delta) * (endScale - startScale);
    target->GetTransform().localScale = glm::vec3(s);
}

void Animation_RotateAxis::OnFrame(float /*delta*/) {
    engine::GameObject* target = rotator.Get();
    if (!target || totalTime <= 0) return;
    const auto dt = static_cast<float>(GetEngine().GetTime().DeltaTime());
    // Adds this frame's share to the present rotation: 90 degrees over 2 seconds gives 22.5
    // degrees for a 0.5 second frame.
    target->GetTransform().Rotate(totalEulerRotation * (dt / totalTime));
}

void Animation_SwapObjectsOut::Play() {
    for (auto& h : toEnable)
        if (engine::GameObject* o = h.Get()) o->SetActive(true);
    for (auto& h : toDisable)
        if (engine::GameObject* o = h.Get()) o->SetActive(false);
    Complete();
}

void Animation_EggCrack::Play() {
    for (auto& h : rbs) {
        engine::Rigidbody* body = h.Get();
        if (!body) continue;
        // The body has to leave kinematic mode before the impulse, because a kinematic body does
        // not respond to forces.
        body->isKinematic = false;
        CInvoker::InvokeDelayed(
            [h, centre = centrePoint, strength = force] {
                engine::Rigidbody* piece = h.Get();
                engine::GameObject* at = centre.Get();
                if (!piece || !at) return;
                piece->AddExplosionForce(strength, at->GetTransform().Position(), ExplosionRadius,
                                         0.0f, engine::ForceMode::Impulse);
            },
            0.0);
    }
    Complete();
}

void Animation_DestroyOverTime::Play() {
    engine::Engine& engine = GetEngine();
    engine::Random& random = engine::Random::Of(engine);
    for (auto& h : toDestroy) {
        if (!h.Get()) continue;
        CInvoker::InvokeDelayed(
            [h] {
                if (engine::GameObject* o = h.Get()) o->GetEngine().Destroy(o);
            },
            random.Range(minTime, maxTime));
    }
    // Completes once the timers are set; objects may still be waiting for their destruction.
    Complete();
}

void Animation_PlayClip::Play() {
    engine::Animator* animator = anim.Get();
    const engine::AnimationClip* clip = nullptr;
    if (animator) {
        animator->Play(ClipName);
        clip = animator->FindClip(ClipName);
    }
    // Without an animator or clip there is no length to wait for, so completing here keeps the
    // sequence moving.
    if (!clip) {
        Complete();
        return;
    }
    CInvoker::InvokeDelayed(
        [self = engine::Handle<Animation_PlayClip>(this)] {
            if (Animation_PlayClip* step = self.Get()) step->Complete();
        },
        clip->length);
}

void Animation_ViewAnimal::Play() {
    if (AnimalModelViewerBasic* viewer = modelViewer.Get()) {
        viewer->SetAnimal(animal);
        if (!Animation.empty()) viewer->SetAnimation(Animation);
    }
    Complete();
}

void Animation_CallEvent::Play() {
    OnAnimation.Raise();
    Complete();
}

void Animation_RunSimultaneously::Play() {
    const int members = static_cast<int>(animations.size());
    for (auto& h : animations) {
        ScriptedAnimation* member = h.Get();
        if (!member) continue;
        // Hooked before Play because some steps, such as Animation_SwapObjectsOut, complete inside
        // Play and would otherwise go uncounted.
        member->OnComplete.Add([self = engine::Handle<Animation_RunSimultaneously>(this), members] {
            Animation_RunSimultaneously* group = self.Get();
            if (!group) return;
            if (++group->counter == members) group->Complete();
        });
        member->Play();
    }
}

}  // namespace zoofold
