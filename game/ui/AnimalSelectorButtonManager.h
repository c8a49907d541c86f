#pragma once
// A list of animal buttons for one catalogue filter, in catalogue order. It builds itself when
// it starts and grows whenever an animal is unlocked; existing buttons keep their numbers. Each
// button is named "Animal:" + the animal's name, so scripts can tap it.
#include <functional>
#include <string>
#include <vector>

#include "game/catalogue/AnimalDatabase.h"
#include "game/ui/AnimalSelectorButton.h"
#include "game/ui/SelectorButton.h"

namespace zoofold {

class AnimalSelectorButtonManager : public ButtonManager<AnimalSelectorButton, Animal> {
  public:
    static constexpr const char* ButtonNamePrefix = "Animal:";

    AnimalDatabaseFilter filter = AnimalDatabaseFilter::AllAnimals;
    // Used only by the designer's "Highlight Temp Animal" button.
    Animal* animaltemp = nullptr;

    // Appends a button for every filtered animal that has none yet, then rebuilds the layout.
    void CreateButtons() override;
    // A callback added to a button's OnClicked, so that it can be taken off again.
    struct ClickHook {
        engine::Handle<AnimalSelectorButton> button;
        engine::CallbackToken token;
    };

    // The button showing `animal` becomes highlighted, the others disabled (or enabled); every
    // button's click then also calls `OnPressed` when given. Returns the callbacks it added.
    std::vector<ClickHook> Highlight(Animal* animal, std::function<void()> OnPressed,
                                     bool disableOthers);
    // Every button back to enabled; the argument is not used.
    void ClearHighlight(bool enableAll);
    void HighlightAnimalTemp();
    // Highlights the animal named by the step; its buttons complete the step.
    void OnOnboardingStepStarted(IOnboardingStep& step) override;

    // The button showing `animal`, or null.
    [[nodiscard]] AnimalSelectorButton* ButtonFor(const Animal* animal) const;

  protected:
    void OnStart() override;
};

}  // namespace zoofold
