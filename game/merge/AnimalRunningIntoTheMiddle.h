#pragma once
// The run-in of the merge screen: the two runners move to the stage centre so that both arrive
// after totalTime; when they are within 1 unit of each other they vanish in a burst and the
// merge sequence begins. Meanwhile the camera cuts between the entries of cameraTimings.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ParticleSystem.h"
#include "game/catalogue/Animal.h"
#include "game/view/AnimalModelViewer.h"

namespace zoofold {

class MergeAnimationScript;

// A camera that becomes current `t` seconds into the run-in.
struct CameraTiming {
    engine::Handle<engine::Camera> cam;
    float t = 0.0f;
};

class AnimalRunningIntoTheMiddle : public engine::Component {
  public:
    // Runners closer than this have met.
    static constexpr float MeetDistance = 1.0f;

    engine::Handle<AnimalModelViewerBasic> a;
    engine::Handle<AnimalModelViewerBasic> b;
    Animal* animal_a = nullptr;
    Animal* Animal_b = nullptr;
    float totalTime = 2.0f;  // seconds for each runner to reach the centre
    float a_startDistance = 0.0f;
    float b_startDistance = 0.0f;
    engine::Handle<engine::ParticleSystem> system;
    engine::Handle<MergeAnimationScript> mergeAnimations;
    std::vector<CameraTiming> cameraTimings;
    int index = 0;
    float t = 0.0f;  // seconds since the run-in started

  protected:
    void OnStart() override;
    void OnUpdate() override;
};

}  // namespace zoofold
