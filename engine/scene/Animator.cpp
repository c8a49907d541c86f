/*
 * Turns clip time into transforms: Play picks a clip and poses the model at time 0, then each late
 * update has Advance move the time, fire the events passed and call Sample to write the tracks.
 * Sample saves a property's rest value before first writing it, and RestorePose puts those values
 * back when Play finds a clip to start. The IK pass comes last because it adjusts the pose the
 * clip left.
 */
#include "engine/scene/Animator.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Engine.h"

namespace engine {

glm::vec3 TransformTrack::Sample(float time) const {
    if (keys.empty()) return glm::vec3(0.0f);
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // The early returns leave a time strictly between the first and last key, so next has a key
    // before it and is not the end. Keys at 1 and 3 with values 0 and 10, sampled at 1.5, give s =
    // 0.25 and the result 2.5.
    auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                 [](float t, const Vector3Key& k) { return t < k.time; });
    const Vector3Key& b = *next;
    const Vector3Key& a = *(next - 1);
    const float span = b.time - a.time;
    const float s = span > 0 ? (time - a.time) / span : 1.0f;
    return a.value + (b.value - a.value) * s;
}

void Animator::AddClip(std::shared_ptr<const AnimationClip> clip) {
    if (clip) clips_.push_back(std::move(clip));
}

const AnimationClip* Animator::FindClip(std::string_view name) const {
    for (const auto& c : clips_)
        if (c->name == name) return c.get();
    return nullptr;
}

void Animator::Play(std::string_view name) {
    requested_ = std::string(name);
    for (const auto& c : clips_)
        if (c->name == name) {
            // The old pose is undone first, and Sample below shows the new clip's first pose
            // without waiting for an advance. Events at time 0 do not fire here; freshStart_
            // leaves them to the next Advance.
            RestorePose();
            current_ = c;
            time_ = 0.0f;
            playing_ = true;
            freshStart_ = true;
            Sample();
            return;
        }
    GetEngine().Log().Warning(
        "Animator.Play: " + Owner().Name() + " has no clip named '" + requested_ + "'", &Owner());
}

void Animator::OnLateUpdate() {
    Advance(static_cast<float>(GetEngine().GetTime().DeltaTime()));
    if (ikPass) RunIK();
}

// Events go out before time_ and the pose are updated, so a receiver that reads CurrentTime sees
// the time before this step. Once a clip that does not loop has ended, the early return stops
// writing its pose.
void Animator::Advance(float dt) {
    if (!current_ || !playing_) return;
    const float length = current_->length;
    const float from = time_;
    const bool includeFrom = freshStart_;
    freshStart_ = false;
    float to = time_ + dt * speed;
    if (length <= 0) {
        FireEvents(0, 0, includeFrom);
        time_ = 0;
        playing_ = current_->loop;
        Sample();
        return;
    }
    if (current_->loop) {
        if (to >= length) {
            // Wrapping splits the step in two. With length 2, from 1.5 and to 2.5, the first call
            // covers times above 1.5 up to 2 and the second 0 to 0.5, with 0 included because a
            // new pass begins.
            FireEvents(from, length, includeFrom);
            to = std::fmod(to, length);
            FireEvents(0, to, true);
        } else {
            FireEvents(from, to, includeFrom);
        }
        time_ = to;
    } else {
        to = std::min(to, length);
        FireEvents(from, to, includeFrom);
        time_ = to;
        if (time_ >= length) playing_ = false;
    }
    Sample();
}

void Animator::FireEvents(float from, float to, bool includeFrom) {
    if (!current_ || current_->events.empty()) return;
    const auto clip = current_;  // a receiver may start another clip
    std::vector<IAnimationEventReceiver*> receivers;
    for (const auto& c : Owner().Components())
        if (c->Exists() && c->IsActiveAndEnabled())
            if (auto* r = dynamic_cast<IAnimationEventReceiver*>(c.get())) receivers.push_back(r);
    for (const auto& e : clip->events) {
        // The span leaves out its start and includes its end, so an event at 1.0 fires in the step
        // from 0.5 to 1.0 and not again from 1.0 to 1.5.
        const bool due = (e.time > from || (includeFrom && e.time >= from)) && e.time <= to;
        if (!due) continue;
        for (auto* r : receivers) r->OnAnimationEvent(e);
    }
}

void Animator::Sample() {
    if (!current_) return;
    for (const auto& track : current_->tracks) {
        GameObject* part = track.path.empty() ? &Owner() : Owner().Find(track.path);
        if (!part) continue;
        RememberRest(*part, track.property);
        Transform& t = part->GetTransform();
        const glm::vec3 v = track.Sample(time_);
        switch (track.property) {
            case TransformProperty::LocalPosition:
                t.localPosition = v;
                break;
            case TransformProperty::LocalEulerAngles:
                t.localRotation = glm::quat(glm::radians(v));
                // Angles are keyed in degrees and blended as plain numbers, so halfway between 350
                // and 10 lies 180, not 0.
                break;
            case TransformProperty::LocalScale:
                t.localScale = v;
                break;
        }
    }
}

// Records a property once per part. A later call would find a value already written by a clip, and
// saving that would turn an animated pose into the rest pose.
void Animator::RememberRest(GameObject& part, TransformProperty property) {
    for (const RestValue& r : rest_)
        if (r.property == property && r.part.Get() == &part) return;
    const Transform& t = part.GetTransform();
    RestValue r{Handle<GameObject>(&part), property};
    if (property == TransformProperty::LocalPosition) r.vector = t.localPosition;
    if (property == TransformProperty::LocalScale) r.vector = t.localScale;
    r.rotation = t.localRotation;
    rest_.push_back(r);
}

void Animator::RestorePose() {
    for (const RestValue& r : rest_) {
        GameObject* part = r.part.Get();
        if (!part) continue;
        Transform& t = part->GetTransform();
        switch (r.property) {
            case TransformProperty::LocalPosition:
                t.localPosition = r.vector;
                break;
            case TransformProperty::LocalEulerAngles:
                t.localRotation = r.rotation;
                break;
            case TransformProperty::LocalScale:
                t.localScale = r.vector;
                break;
        }
    }
}

void Animator::RunIK() {
    // Zeroing the weights makes a goal last one pass: handlers have to set them again each time,
    // while bones and targets persist.
    for (auto& g : goals_) g.positionWeight = g.rotationWeight = 0.0f;
    for (const auto& c : Owner().Components())
        if (c->Exists() && c->IsActiveAndEnabled())
            if (auto* h = dynamic_cast<IAnimatorIKHandler*>(c.get())) h->OnAnimatorIK(0);
    OnAnimatorIK.Raise(0);
    for (auto& g : goals_) {
        GameObject* bone = g.bone.Get();
        if (!bone) continue;
        Transform& t = bone->GetTransform();
        // The weight is clamped here and not when stored: 0.25 moves the bone a quarter of the way
        // to the target, and 3 moves it all the way.
        if (g.positionWeight > 0)
            t.SetPosition(t.Position() +
                          (g.position - t.Position()) * std::clamp(g.positionWeight, 0.0f, 1.0f));
        if (g.rotationWeight > 0)
            t.SetRotation(
                glm::slerp(t.Rotation(), g.rotation, std::clamp(g.rotationWeight, 0.0f, 1.0f)));
    }
}

void Animator::SetIKBone(AvatarIKGoal goal, GameObject* bone) {
    GoalOf(goal).bone = bone;
}
void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
    GoalOf(goal).positionWeight = weight;
}
void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
    GoalOf(goal).rotationWeight = weight;
}
void Animator::SetIKPosition(AvatarIKGoal goal, const glm::vec3& position) {
    GoalOf(goal).position = position;
}
void Animator::SetIKRotation(AvatarIKGoal goal, const glm::quat& rotation) {
    GoalOf(goal).rotation = rotation;
}
float Animator::GetIKPositionWeight(AvatarIKGoal goal) const {
    return GoalOf(goal).positionWeight;
}
float Animator::GetIKRotationWeight(AvatarIKGoal goal) const {
    return GoalOf(goal).rotationWeight;
}
glm::vec3 Animator::GetIKPosition(AvatarIKGoal goal) const {
    return GoalOf(goal).position;
}

}  // namespace engine
