#pragma once
// Base of everything that shows one animal: a model viewer, or the text panel. Subclasses say
// which animal should be shown (GetAnimal) and how it is shown (Refresh); it shows it when it
// starts.
#include "engine/core/Component.h"
#include "engine/events/CallbackList.h"
#include "game/catalogue/Animal.h"

namespace zoofold {

class AnimalViewer : public engine::Component {
  public:
    // The animal shown now.
    Animal* currentAnimal = nullptr;
    // Raised with the animal a model viewer switched to (null when it shows none).
    engine::CallbackList<Animal*> OnAnimalChanged;
    bool IgnoreHeightAboveGround = false;

    // Which animal should be shown.
    [[nodiscard]] virtual Animal* GetAnimal() = 0;
    // Shows GetAnimal().
    virtual void Refresh() = 0;

    void ResetAnimal() { Refresh(); }
    // Remembers `animal` as the one the main viewer shows first.
    static void UpdateInitialAnimal(const Animal* animal);

  protected:
    void OnStart() override { Refresh(); }
};

}  // namespace zoofold
