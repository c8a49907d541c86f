#include "game/ui/AnimalSelectorButtonManager.h"

#include "engine/core/Engine.h"

namespace zoofold {

void AnimalSelectorButtonManager::OnStart() {
    CreateButtons();
    AnimalDatabase::OnAnimalUnlocked().Add(
        [self = engine::Handle<AnimalSelectorButtonManager>(this)](Animal*) {
            if (AnimalSelectorButtonManager* list = self.Get()) list->CreateButtons();
        });
}

AnimalSelectorButton* AnimalSelectorButtonManager::ButtonFor(const Animal* animal) const {
    for (const auto& h : instances)
        if (AnimalSelectorButton* b = h.Get(); b && b->currentAnimal == animal) return b;
    return nullptr;
}

void AnimalSelectorButtonManager::CreateButtons() {
    for (Animal* animal : AnimalDatabase::GetFiltered(filter)) {
        if (ButtonFor(animal)) continue;
        if (AnimalSelectorButton* made = CreateInstance(animal))
            made->Owner().SetName(ButtonNamePrefix + animal->name);
    }
    RebuildLayout();
}

void AnimalSelectorButtonManager::Highlight(Animal* animal, std::function<void()> OnPressed,
                                            bool disableOthers) {
    for (const auto& h : instances) {
        AnimalSelectorButton* b = h.Get();
        if (!b) continue;
        if (b->currentAnimal == animal)
            b->SetButtonState(SelectorButtonState::Highlighted);
        else
            b->SetButtonState(disableOthers ? SelectorButtonState::Disabled
                                            : SelectorButtonState::Enabled);
        b->OnClicked.Add([OnPressed](Animal*) {
            if (OnPressed) OnPressed();
        });
    }
}

void AnimalSelectorButtonManager::ClearHighlight(bool /*enableAll*/) {
    for (const auto& h : instances)
        if (AnimalSelectorButton* b = h.Get()) b->SetButtonState(SelectorButtonState::Enabled);
}

void AnimalSelectorButtonManager::HighlightAnimalTemp() {
    Highlight(animaltemp, nullptr, true);
}

void AnimalSelectorButtonManager::OnOnboardingStepStarted(IOnboardingStep& step) {
    engine::EngineLog& log = GetEngine().Log();
    log.Info("Made it here in button manager");
    Animal* animal = AnimalDatabase::Find(step.StepData());
    log.Info("Found Animal : " + (animal ? animal->name : std::string()));
    if (!animal) return;
    step.StepEnded().Add(
        [self = engine::Handle<AnimalSelectorButtonManager>(this)](IOnboardingStep&) {
            if (AnimalSelectorButtonManager* list = self.Get()) list->ClearHighlight(false);
        });
    log.Info("Before Highligt");
    Highlight(
        animal, [&step] { step.Complete(); }, true);
    log.Info("After Highlight");
}

}  // namespace zoofold
