/*
 * Keeps one button per animal of the filter and highlights one of them on request. OnStart builds
 * the list and runs CreateButtons again after each unlock, which appends only what is missing. An
 * onboarding step names an animal, Highlight marks its button and hooks the clicks, and the end of
 * the step removes those hooks and the highlight.
 */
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
    // Handles whose button is gone are passed over, so their animal counts as having no button.
    for (const auto& h : instances)
        if (AnimalSelectorButton* b = h.Get(); b && b->currentAnimal == animal) return b;
    return nullptr;
}

void AnimalSelectorButtonManager::CreateButtons() {
    for (Animal* animal : AnimalDatabase::GetFiltered(filter)) {
        // This check lets the method run after every unlock without duplicates; existing buttons
        // are neither moved nor renumbered.
        if (ButtonFor(animal)) continue;
        if (AnimalSelectorButton* made = CreateInstance(animal))
            made->Owner().SetName(ButtonNamePrefix + animal->name);
    }
    RebuildLayout();
}

std::vector<AnimalSelectorButtonManager::ClickHook> AnimalSelectorButtonManager::Highlight(
    Animal* animal, std::function<void()> OnPressed, bool disableOthers) {
    std::vector<ClickHook> hooks;
    for (const auto& h : instances) {
        AnimalSelectorButton* b = h.Get();
        if (!b) continue;
        if (b->currentAnimal == animal)
            b->SetButtonState(SelectorButtonState::Highlighted);
        else
            b->SetButtonState(disableOthers ? SelectorButtonState::Disabled
                                            : SelectorButtonState::Enabled);
        // The callback goes on every living button, not just the highlighted one. The caller must
        // keep the returned tokens to take it off again; without OnPressed the result is empty.
        if (OnPressed)
            hooks.push_back({h, b->OnClicked.Add([OnPressed](Animal*) { OnPressed(); })});
    }
    return hooks;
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
    // Step data that matches no animal stops here, with nothing highlighted and no handler left on
    // the step.
    if (!animal) return;
    // Filled by Highlight below; the end of the step takes every press callback off again.
    auto hooks = std::make_shared<std::vector<ClickHook>>();
    // The vector is still empty at this point, but the handler shares it and so sees the hooks
    // stored later. Each hook carries its own button handle, so the callbacks come off surviving
    // buttons even when the list itself is gone.
    step.StepEnded().Add(
        [self = engine::Handle<AnimalSelectorButtonManager>(this), hooks](IOnboardingStep&) {
            for (const ClickHook& hook : *hooks)
                if (AnimalSelectorButton* b = hook.button.Get()) b->OnClicked.Remove(hook.token);
            hooks->clear();
            if (AnimalSelectorButtonManager* list = self.Get()) list->ClearHighlight(false);
        });
    log.Info("Before Highligt");
    *hooks = Highlight(
        animal, [awaited = engine::Handle<IOnboardingStep>(&step)] { CompleteIfAlive(awaited); },
        true);
    log.Info("After Highlight");
}

}  // namespace zoofold
