#pragma once
// The screen for recording promotional footage: two animals are picked, shown sitting side by
// side, and merged with confetti, a camera move and the rating panel; nothing is unlocked.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/routines/Routine.h"
#include "game/view/AnimalModelViewer.h"

namespace zoofold {

class CreativeSceneManager : public engine::Component {
  public:
    static constexpr const char* SitClip = "Sit";
    static constexpr double CameraDelay = 2.0;    // seconds after the merge
    static constexpr double RatingDelay = 4.0;    // seconds after the merge

    engine::Handle<AnimalModelViewerBasic> animalViewer_a;
    engine::Handle<AnimalModelViewerBasic> animalViewer_b;
    // Enabled to start the merge animation.
    engine::Handle<engine::Component> anim;
    Animal* a = nullptr;
    Animal* b = nullptr;
    engine::Handle<engine::GameObject> Confetti;
    engine::Handle<engine::GameObject> MergeButton;
    engine::Handle<engine::Component> CameraAnimator;
    engine::Handle<engine::GameObject> FiveStarCanvas;

    void AddAnimal(Animal* animal);
    void FixAnimal();
    void StartMergeAnimation();
    void DoMergeAnimation();

  private:
    engine::Routine AfterMerge();
};

}  // namespace zoofold
