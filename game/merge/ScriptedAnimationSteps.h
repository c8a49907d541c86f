#pragma once
// The kinds of merge-sequence step: scaling, turning, swapping objects, cracking the egg into
// flying shell pieces, destroying objects over time, playing a clip, showing an animal, calling
// an event, and running several steps at once.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/scene/AnimationCurve.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Rigidbody.h"
#include "game/catalogue/Animal.h"
#include "game/merge/ScriptedAnimation.h"
#include "game/view/AnimalModelViewer.h"

namespace zoofold {

// Scales an object uniformly from startScale to endScale along a curve of the progress.
class Animation_UniformScale : public ScriptedAnimation_Async {
  public:
    float startScale = 0.0f;
    float endScale = 1.0f;
    engine::Handle<engine::GameObject> scaledObject;
    engine::AnimationCurve scaleCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);

    void OnFrame(float delta) override;
};

// Turns an object in its local axes by totalEulerRotation over totalTime.
class Animation_RotateAxis : public ScriptedAnimation_Async {
  public:
    engine::Handle<engine::GameObject> rotator;
    glm::vec3 totalEulerRotation{0.0f};  // degrees

    void OnFrame(float delta) override;
};

// Activates and deactivates objects, then completes.
class Animation_SwapObjectsOut : public ScriptedAnimation {
  public:
    std::vector<engine::Handle<engine::GameObject>> toEnable;
    std::vector<engine::Handle<engine::GameObject>> toDisable;

    void Play() override;
};

// Makes the shell pieces dynamic and, from the next frame, blows them away from the centre.
class Animation_EggCrack : public ScriptedAnimation {
  public:
    static constexpr float ExplosionRadius = 10.0f;

    std::vector<engine::Handle<engine::Rigidbody>> rbs;
    engine::Handle<engine::GameObject> centrePoint;
    float force = 10.0f;

    void Play() override;
};

// Destroys each object after a random time between minTime and maxTime, then completes.
class Animation_DestroyOverTime : public ScriptedAnimation {
  public:
    std::vector<engine::Handle<engine::GameObject>> toDestroy;
    float minTime = 0.0f;
    float maxTime = 1.0f;

    void Play() override;
};

// Starts a clip and completes after the clip's length (at once when the animator lacks it).
class Animation_PlayClip : public ScriptedAnimation {
  public:
    engine::Handle<engine::Animator> anim;
    std::string ClipName;

    void Play() override;
};

// Shows an animal in a model viewer, optionally with a clip, then completes.
class Animation_ViewAnimal : public ScriptedAnimation {
  public:
    Animal* animal = nullptr;
    std::string Animation;
    engine::Handle<AnimalModelViewerBasic> modelViewer;

    void Play() override;
};

// Raises OnAnimation, then completes.
class Animation_CallEvent : public ScriptedAnimation {
  public:
    engine::CallbackList<> OnAnimation;

    void Play() override;
};

// Plays its members together and completes when the last of them has completed.
class Animation_RunSimultaneously : public ScriptedAnimation {
  public:
    std::vector<engine::Handle<ScriptedAnimation>> animations;
    int counter = 0;

    void Play() override;
};

}  // namespace zoofold
