/*
 * Keeps one model in the scene in step with the animal a subclass names. The setters and index
 * steps change what GetAnimal returns and then call Refresh, which compares that with
 * currentAnimal, destroys the old model, makes and places the new one, and raises OnAnimalChanged.
 */
#include "game/view/AnimalModelViewer.h"

#include "engine/core/Engine.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Layers.h"
#include "engine/scene/LodGroup.h"
#include "game/ads/ZoofoldManagerAnalytics.h"
#include "game/catalogue/ZoofoldManager.h"
#include "game/merge/ParticleManager.h"
#include "game/view/AnimalModelFactory.h"

namespace zoofold {

void AnimalModelViewer::Refresh() {
    Animal* next = GetAnimal();
    if (next == currentAnimal) return;
    // Recorded before the model is made, so an animal whose model cannot be made counts as shown:
    // the next Refresh does not try it again, and listeners are still told of it.
    currentAnimal = next;
    engine::Engine& engine = GetEngine();
    if (engine::GameObject* old = currentAnimalModel.Get()) engine.Destroy(old);
    currentAnimalModel.Reset();

    if (next) {
        if (engine::GameObject* model = AnimalModelFactory::InstantiateModel(engine, *next)) {
            currentAnimalModel = model;
            model->SetParent(animalModelTransformParent.Get());
            const float height =
                IgnoreHeightAboveGround ? 0.0f : next->worldSettings.HeightAboveGround;
            // Set after parenting and from the viewer's own position, so the model stands at the
            // viewer, not at the anchor; a HeightAboveGround of 1.5 puts it 1.5 units higher.
            model->GetTransform().SetPosition(GetTransform().Position() +
                                              glm::vec3(0, 1, 0) * height);
            model->GetTransform().SetRotation(glm::quat(1, 0, 0, 0));
            if (!AnimalModelLayer.empty()) {
                const int layer = engine::Layers::Of(engine).NameToLayer(AnimalModelLayer);
                // A layer name that resolves to a negative index leaves the template's layers as
                // they are.
                if (layer >= 0) engine::Layers::SetLayerRecursively(*model, layer);
            }
            if (auto* lod = model->GetComponentInChildren<engine::LodGroup>(true)) lod->ForceLOD(0);
            ParticleManager::SetParticle(next->worldSettings.particle);
            for (auto* animator : model->GetComponentsInChildren<engine::Animator>())
                if (animator->Enabled()) {
                    animator->speed = ModelAnimationSpeed;
                    animator->Play(next->worldSettings.DefaultAnimation);
                }
        }
    }
    // Raised last, so listeners find the old model given up and the new one already placed and
    // playing.
    OnAnimalChanged.Raise(currentAnimal);
}

// Resets the local rotation, where Refresh sets the rotation through SetRotation: under a turned
// anchor the model ends up aligned with that anchor.
void AnimalModelViewer::Reiorient() {
    if (engine::GameObject* model = currentAnimalModel.Get())
        model->GetTransform().localRotation = glm::quat(1, 0, 0, 0);
}

// Acts on the model shown at this moment. A later Refresh that makes a new model starts its
// default clip again, so call this after the animal is set.
void AnimalModelViewer::SetAnimation(std::string_view name) {
    engine::GameObject* model = currentAnimalModel.Get();
    if (!model) return;
    for (auto* animator : model->GetComponentsInChildren<engine::Animator>()) {
        if (!animator->Enabled()) continue;
        GetEngine().Log().Info("Setting Animation of " + animator->Owner().Name() + " to " +
                               std::string(name));
        animator->speed = 1.0f;
        animator->Play(name);
        animator->speed = ModelAnimationSpeed;
    }
}

void AnimalModelViewer::OnDestroy() {
    // The model may hang under an anchor elsewhere or at the scene root, so it would not go away
    // with the viewer by itself.
    if (engine::GameObject* model = currentAnimalModel.Get()) GetEngine().Destroy(model);
}

// ---------------------------------------------------------------- basic

void AnimalModelViewerBasic::SetAnimal(Animal* animal) {
    Current = animal;
    Refresh();
}

void AnimalModelViewerBasic::SetAnimal_TrackEvent(Animal* animal) {
    // Refresh skips an animal already shown, but the event is sent each time; a null animal is
    // reported with an empty name.
    SetAnimal(animal);
    ZoofoldManager::Analytics::TrackViewAnimal(animal ? animal->name : std::string());
}

void AnimalModelViewerBasic::OnStart() {
    // This override replaces the base's Refresh at start, so without the flag nothing is shown
    // until SetAnimal is called.
    if (!GetInitialAnimal) return;
    // The stage is never empty: with nothing remembered, the first unlocked animal.
    Animal* initial = ZoofoldManager::InitialAnimal();
    if (!initial) {
        const auto unlocked = AnimalDatabase::UnlockedAnimals();
        if (!unlocked.empty()) initial = unlocked.front();
    }
    if (initial) {
        Current = initial;
        Refresh();
    }
}

// ---------------------------------------------------------------- merge preview

Animal* ZoofoldModelViewer::GetAnimal() {
    if (!A || !B) return nullptr;
    Animal* hybrid = AnimalDatabase::Merge(A, B, false, false);
    // A hybrid not yet made is kept for the reveal.
    return hybrid && hybrid->Craftable && hybrid->Unlocked() ? hybrid : nullptr;
}

void ZoofoldModelViewer::SetA(Animal* animal) {
    if (animal == A) return;
    A = animal;
    Refresh();
}

void ZoofoldModelViewer::SetB(Animal* animal) {
    if (animal == B) return;
    B = animal;
    Refresh();
}

// ---------------------------------------------------------------- by index

Animal* AnimalViewerByIndex::GetAnimal() {
    const auto list = AnimalDatabase::GetFiltered(Filter);
    // The list is fetched anew on each call and may have become shorter than the index; an index
    // outside it shows nothing.
    if (AnimalIndex < 0 || AnimalIndex >= static_cast<int>(list.size())) return nullptr;
    return list[static_cast<std::size_t>(AnimalIndex)];
}

void AnimalViewerByIndex::Next() {
    const int count = static_cast<int>(AnimalDatabase::GetFiltered(Filter).size());
    // With three entries, index 2 steps to 0. An empty list also gives 0.
    AnimalIndex = AnimalIndex + 1 >= count ? 0 : AnimalIndex + 1;
    Refresh();
}

void AnimalViewerByIndex::Previous() {
    const int count = static_cast<int>(AnimalDatabase::GetFiltered(Filter).size());
    // With three entries, index 0 steps back to 2. An empty list gives 0 instead of -1.
    AnimalIndex = AnimalIndex - 1 < 0 ? (count > 0 ? count - 1 : 0) : AnimalIndex - 1;
    Refresh();
}

}  // namespace zoofold
