/*
 * Stages a merge in steps: AddAnimal fills the two slots and shows the button, StartMergeAnimation
 * enables the animation component, and DoMergeAnimation puts the hybrid in the first viewer,
 * empties the second and starts the timed routine.
 */
#include "game/view/CreativeSceneManager.h"

#include "game/catalogue/AnimalDatabase.h"

namespace zoofold {

namespace {

void Show(AnimalModelViewerBasic* viewer, Animal* animal, bool sit) {
    if (!viewer) return;
    viewer->SetAnimal(animal);
    // Has to follow SetAnimal, since the clip goes to the model that call has put up.
    if (sit) viewer->SetAnimation(CreativeSceneManager::SitClip);
}

void SetShown(engine::GameObject* object, bool shown) {
    if (object) object->SetActive(shown);
}

}  // namespace

void CreativeSceneManager::AddAnimal(Animal* animal) {
    // Once the first slot is filled, each further call replaces the second.
    if (!a) {
        a = animal;
        Show(animalViewer_a.Get(), a, true);
        return;
    }
    b = animal;
    Show(animalViewer_b.Get(), b, true);
    SetShown(MergeButton.Get(), true);
}

void CreativeSceneManager::FixAnimal() {
    if (auto* viewer = animalViewer_a.Get()) viewer->Reiorient();
}

void CreativeSceneManager::StartMergeAnimation() {
    if (auto* c = anim.Get()) c->SetEnabled(true);
}

void CreativeSceneManager::DoMergeAnimation() {
    SetShown(Confetti.Get(), true);
    SetShown(MergeButton.Get(), false);
    Show(animalViewer_a.Get(), AnimalDatabase::Merge(a, b, false, false), false);
    Show(animalViewer_b.Get(), nullptr, false);
    StartRoutine(AfterMerge());
}

engine::Routine CreativeSceneManager::AfterMerge() {
    co_await engine::WaitSeconds{CameraDelay};
    if (auto* c = CameraAnimator.Get()) c->SetEnabled(true);
    // The waits run one after the other, so this one covers only the rest: 4 - 2 = 2 seconds.
    co_await engine::WaitSeconds{RatingDelay - CameraDelay};
    SetShown(FiveStarCanvas.Get(), true);
}

}  // namespace zoofold
