#pragma once
// A viewer that shows its animal as a model: instantiates the animal's model under its anchor,
// switches the ambient particles, starts the default clip, and tells OnAnimalChanged.
// Subclasses say which animal: a chosen one, a merge preview, or an entry of a filtered list.
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "game/catalogue/AnimalDatabase.h"
#include "game/view/AnimalViewer.h"

namespace zoofold {

class AnimalModelViewer : public AnimalViewer {
  public:
    // Clips of a shown model play at this speed.
    static constexpr float ModelAnimationSpeed = 0.5f;

    // The instantiated model, owned by the viewer.
    engine::Handle<engine::GameObject> currentAnimalModel;
    // Receives the model (the scene root when unset).
    engine::Handle<engine::GameObject> animalModelTransformParent;
    // Name of the render layer for the model; empty keeps the template's layers.
    std::string AnimalModelLayer;

    // Shows GetAnimal() unless it is shown already.
    void Refresh() override;
    // The model's local rotation back to neutral.
    void Reiorient();
    // Every active animator of the model plays `name` at half speed.
    void SetAnimation(std::string_view name);

  protected:
    void OnDestroy() override;
};

// Shows the animal it is given; at start, optionally the remembered first animal, else the
// first unlocked one.
class AnimalModelViewerBasic : public AnimalModelViewer {
  public:
    Animal* Current = nullptr;
    bool GetInitialAnimal = false;

    Animal* GetAnimal() override { return Current; }
    void SetAnimal(Animal* animal);
    // SetAnimal, then the analytics event "view_animal".
    void SetAnimal_TrackEvent(Animal* animal);

  protected:
    void OnStart() override;
};

// Previews the hybrid of the pair A + B, without side effects, once it has been made: a new
// hybrid is first seen at its reveal.
class ZoofoldModelViewer : public AnimalModelViewer {
  public:
    Animal* A = nullptr;
    Animal* B = nullptr;

    Animal* GetAnimal() override;
    void SetA(Animal* animal);
    void SetB(Animal* animal);
};

// Shows entry AnimalIndex of a filtered catalogue list; Next and Previous wrap around.
class AnimalViewerByIndex : public AnimalModelViewer {
  public:
    int AnimalIndex = 0;
    AnimalDatabaseFilter Filter = AnimalDatabaseFilter::UnlockedAnimals;

    Animal* GetAnimal() override;
    void Next();
    void Previous();
};

}  // namespace zoofold
