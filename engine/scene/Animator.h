#pragma once
// Plays named clips on a model: advances the current clip by game time times `speed`, writes
// its tracks to the model's parts, sends the clip's events to the object's receivers, and runs
// an inverse-kinematics pass in which handlers set goals that pull bones to targets. It runs
// after the frame's updates and before the other late updates, so those see the posed model.
// Starting a clip first returns every property any clip has written to its rest pose, so a clip
// that leaves a part alone does not inherit the previous clip's pose of it.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/events/CallbackList.h"
#include "engine/scene/AnimationClip.h"

namespace engine {

class GameObject;

// Receives the events of the clips played by an animator on the same object.
class IAnimationEventReceiver {
  public:
    virtual ~IAnimationEventReceiver() = default;
    virtual void OnAnimationEvent(const AnimationEvent& event) = 0;
};

// Called in the animator's inverse-kinematics pass, on components of the animator's object.
class IAnimatorIKHandler {
  public:
    virtual ~IAnimatorIKHandler() = default;
    virtual void OnAnimatorIK(int layerIndex) = 0;
};

enum class AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };

class Animator : public Component {
  public:
    static constexpr int ExecutionOrderValue = -100000;

    Animator() { SetExecutionOrder(ExecutionOrderValue); }

    float speed = 1.0f;
    // Runs the inverse-kinematics pass after each frame's pose.
    bool ikPass = false;

    void AddClip(std::shared_ptr<const AnimationClip> clip);
    [[nodiscard]] const std::vector<std::shared_ptr<const AnimationClip>>& Clips() const noexcept {
        return clips_;
    }
    // The first clip named `name`, or null.
    [[nodiscard]] const AnimationClip* FindClip(std::string_view name) const;

    // Starts `name` from its beginning, from the rest pose; an unknown name logs a warning and
    // keeps the current clip. Either way the request is remembered.
    void Play(std::string_view name);
    [[nodiscard]] const std::string& LastRequested() const noexcept { return requested_; }
    [[nodiscard]] const AnimationClip* CurrentClip() const noexcept { return current_.get(); }
    [[nodiscard]] float CurrentTime() const noexcept { return time_; }
    // A clip is running: looping, or not yet at its end.
    [[nodiscard]] bool IsPlaying() const noexcept { return playing_; }

    // Advances by `dt` seconds of game time (the late update does this every frame).
    void Advance(float dt);

    // ---- inverse kinematics: goals hold for one pass, set them from OnAnimatorIK
    void SetIKBone(AvatarIKGoal goal, GameObject* bone);
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    void SetIKPosition(AvatarIKGoal goal, const glm::vec3& position);
    void SetIKRotation(AvatarIKGoal goal, const glm::quat& rotation);
    [[nodiscard]] float GetIKPositionWeight(AvatarIKGoal goal) const;
    [[nodiscard]] float GetIKRotationWeight(AvatarIKGoal goal) const;
    [[nodiscard]] glm::vec3 GetIKPosition(AvatarIKGoal goal) const;
    // Raised in the pass with the layer index, after the object's IAnimatorIKHandler components.
    CallbackList<int> OnAnimatorIK;

  protected:
    void OnLateUpdate() override;

  private:
    struct Goal {
        Handle<GameObject> bone;
        float positionWeight = 0.0f;
        float rotationWeight = 0.0f;
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };
    // A property as it was before any clip wrote to it.
    struct RestValue {
        Handle<GameObject> part;
        TransformProperty property;
        glm::vec3 vector{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };
    void Sample();
    void RememberRest(GameObject& part, TransformProperty property);
    void RestorePose();
    void FireEvents(float from, float to, bool includeFrom);
    void RunIK();
    [[nodiscard]] Goal& GoalOf(AvatarIKGoal goal) { return goals_[static_cast<std::size_t>(goal)]; }
    [[nodiscard]] const Goal& GoalOf(AvatarIKGoal goal) const {
        return goals_[static_cast<std::size_t>(goal)];
    }

    std::vector<std::shared_ptr<const AnimationClip>> clips_;
    std::shared_ptr<const AnimationClip> current_;
    std::string requested_;
    std::vector<RestValue> rest_;
    float time_ = 0.0f;
    bool playing_ = false;
    bool freshStart_ = false;  // events at time 0 are due on the first advance
    std::array<Goal, 4> goals_;
};

}  // namespace engine
