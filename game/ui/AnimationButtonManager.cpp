/*
 * Connects the animation buttons to the animal in the model viewer. OnStart subscribes to the
 * viewer's changes and calls the handler once itself, and the handler switches the run or fly
 * picture and label. Each Play method takes an animation name from the shown animal's data and
 * hands it to PlayAnimation, which starts it on the model's animators.
 */
#include "game/ui/AnimationButtonManager.h"

#include "engine/scene/Animator.h"

namespace zoofold {

void AnimationButtonManager::OnStart() {
    AnimalModelViewer* viewer = modelViewerReference.Get();
    // Without a viewer at start nothing is subscribed, and no later step retries it.
    if (!viewer) return;
    viewer->OnAnimalChanged.Add([self = engine::Handle<AnimationButtonManager>(this)](Animal* a) {
        if (AnimationButtonManager* m = self.Get()) m->OnAnimalChanged(a);
    });
    // The viewer may have started first and shown its animal already.
    OnAnimalChanged(viewer->currentAnimal);
}

void AnimationButtonManager::OnAnimalChanged(Animal* animal) {
    // With no animal the pictures and label stay as the last one left them.
    if (!animal) return;
    const bool flying = animal->animation.IsFlyingType;
    if (engine::Image* image = RunImage.Get()) image->SetEnabled(!flying);
    if (engine::Image* image = FlyImage.Get()) image->SetEnabled(flying);
    if (engine::Text* text = runOrFlyText.Get()) text->text = flying ? "Fly" : "Run";
}

Animal* AnimationButtonManager::Shown() const {
    AnimalModelViewer* viewer = modelViewerReference.Get();
    return viewer ? viewer->currentAnimal : nullptr;
}

void AnimationButtonManager::PlayAnimation(std::string_view name) {
    AnimalModelViewer* viewer = modelViewerReference.Get();
    engine::GameObject* model = viewer ? viewer->currentAnimalModel.Get() : nullptr;
    // The viewer can have an animal but no live model; the request is then dropped, not queued.
    if (!model) return;
    for (auto* animator : model->GetComponentsInChildren<engine::Animator>(true))
        animator->Play(name);
}

void AnimationButtonManager::PlayIdleAnimation() {
    if (Animal* a = Shown()) PlayAnimation(a->animation.IdleAnimation);
}
void AnimationButtonManager::PlayRunAnimation() {
    // One field holds the run or the fly animation, so this needs no test of IsFlyingType and
    // matches whichever label the button shows.
    if (Animal* a = Shown()) PlayAnimation(a->animation.RunorFlyAnimation);
}
void AnimationButtonManager::PlaySitAnimation() {
    if (Animal* a = Shown()) PlayAnimation(a->animation.SitAnimation);
}
void AnimationButtonManager::PlaySpinAnimation() {
    if (Animal* a = Shown()) PlayAnimation(a->animation.SpinAnimation);
}
void AnimationButtonManager::PlayRollAnimation() {
    if (Animal* a = Shown()) PlayAnimation(a->animation.RollAnimation);
}
void AnimationButtonManager::PlayBounceAnimation() {
    if (Animal* a = Shown()) PlayAnimation(a->animation.BounceAnimation);
}

}  // namespace zoofold
