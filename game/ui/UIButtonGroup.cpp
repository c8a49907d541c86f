/*
 * Makes a row of buttons act as tabs: set-up records their sprites and takes over the swapping,
 * and each click reaches Clicked, which raises the events and repaints the row. The sprite lists
 * run parallel to the buttons and are sized in OnCreate, so the buttons must be in place before it
 * and keep their number and order. A selected index of -1 means that no tab is selected.
 */
#include "game/ui/UIButtonGroup.h"

#include <algorithm>
#include <charconv>

#include "engine/core/Engine.h"
#include "engine/ui/EventSystem.h"
#include "game/ui/UIButton.h"

namespace zoofold {

namespace {

// Null when the button has no target graphic or it is not an Image; callers then leave the sprite
// alone.
engine::Image* ImageOf(engine::Button& button) {
    return dynamic_cast<engine::Image*>(button.TargetGraphic());
}

}  // namespace

void UIButtonGroup::OnCreate() {
    normalSprites.assign(buttons.size(), std::string());
    selectedSprites.assign(buttons.size(), std::string());
    swapsSprites_.assign(buttons.size(), false);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        engine::Button* button = buttons[i].Get();
        if (!button) continue;
        if (engine::Image* image = ImageOf(*button)) normalSprites[i] = image->sprite;
        selectedSprites[i] = button->spriteState.selectedSprite;
        // Has to be read before the next statement clears the transition, or no button would count
        // as swapping.
        swapsSprites_[i] = button->transition == engine::Transition::SpriteSwap;
        button->transition = engine::Transition::None;
        // The listener remembers the position in the list, not the button. The weak handle lets a
        // click that comes after the group is destroyed do nothing.
        button->onClick.Add([self = engine::Handle<UIButtonGroup>(this), i] {
            if (UIButtonGroup* group = self.Get()) group->Clicked(static_cast<int>(i));
        });
    }
    _isSetup = true;
}

void UIButtonGroup::OnStart() {
    if (!SelectOnStart || buttons.empty()) return;
    // The default of -1 becomes 0, so the first tab opens; 7 with four buttons becomes 3.
    InitialSelection = std::clamp(InitialSelection, 0, static_cast<int>(buttons.size()) - 1);
    VirtualClickButton(InitialSelection);
}

void UIButtonGroup::Clicked(int index) {
    // Pressing the selected tab again raises no event.
    if (index == _selectedIndex) return;
    engine::Button* previous =
        _selectedIndex >= 0 ? buttons[static_cast<std::size_t>(_selectedIndex)].Get() : nullptr;
    // Listeners of this event still find the old tab in _selectedIndex, while those of
    // OnButtonSelected find the new one. The sprites change after both.
    OnButtonChanged.Raise(previous, buttons[static_cast<std::size_t>(index)].Get());
    _selectedIndex = index;
    OnButtonSelected.Raise(index);
    RefreshButtonImages();
}

void UIButtonGroup::RefreshButtonImages() {
    // Before set-up the sprite lists may be shorter than the button list, and indexing them would
    // run out of range.
    if (!_isSetup) return;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        engine::Button* button = buttons[i].Get();
        if (!button || !swapsSprites_[i]) continue;
        if (engine::Image* image = ImageOf(*button))
            image->sprite =
                static_cast<int>(i) == _selectedIndex ? selectedSprites[i] : normalSprites[i];
    }
}

void UIButtonGroup::DeselectAll() {
    // Only OnButtonChanged reports a deselection, with null as the new button; OnButtonSelected
    // stays silent.
    if (_selectedIndex != -1)
        OnButtonChanged.Raise(buttons[static_cast<std::size_t>(_selectedIndex)].Get(), nullptr);
    _selectedIndex = -1;
    RefreshButtonImages();
}

void UIButtonGroup::VirtualClickButton(int index) {
    if (index < 0 || index >= static_cast<int>(buttons.size())) return;
    engine::Button* button = buttons[static_cast<std::size_t>(index)].Get();
    if (!button) return;
    // Going through the event system, instead of calling Clicked, lets the button's other
    // listeners hear the selection too.
    engine::EventSystem& events = engine::EventSystem::Of(GetEngine());
    events.ExecutePointerEnter(button->Owner());
    events.ExecuteSubmit(button->Owner());
}

void UIButtonGroup::HighlightButton(int index) {
    if (index < 1 || index >= static_cast<int>(buttons.size())) return;
    if (engine::Button* button = buttons[static_cast<std::size_t>(index)].Get())
        if (auto* look = button->Owner().GetComponent<UIButton>()) look->Highlight();
}

void UIButtonGroup::DisableButton(int index) {
    if (index < 1 || index >= static_cast<int>(buttons.size())) return;
    if (engine::Button* button = buttons[static_cast<std::size_t>(index)].Get())
        if (auto* look = button->Owner().GetComponent<UIButton>()) look->Disable();
}

void UIButtonGroup::EnableAllButtons() {
    for (auto& h : buttons)
        if (engine::Button* button = h.Get())
            if (auto* look = button->Owner().GetComponent<UIButton>()) look->Enable();
}

void UIButtonGroup::OnOnboardingStepStarted(IOnboardingStep& step) {
    engine::EngineLog& log = GetEngine().Log();
    const std::string& data = step.StepData();
    int index = 0;
    const auto [end, error] = std::from_chars(data.data(), data.data() + data.size(), index);
    // The whole string must be a number: "2" passes, while "2a" stops early and fails, as do an
    // empty string and a value too large for int.
    const bool parsed = error == std::errc() && end == data.data() + data.size() && !data.empty();
    if (parsed) log.Info("Tab Parsed as " + std::to_string(index));
    if (!parsed || index < 0 || index >= static_cast<int>(buttons.size()) ||
        !buttons[static_cast<std::size_t>(index)].Get()) {
        log.Info("Couldnt Setup Step Properly for UI Button Group with Data: " + data);
        // With no tab to press, nothing here could end the step later, so it completes now.
        step.Complete();
        return;
    }
    HighlightButton(index);
    engine::Handle<engine::Button> tab = buttons[static_cast<std::size_t>(index)];
    const engine::CallbackToken listener = tab->onClick.Add(
        [awaited = engine::Handle<IOnboardingStep>(&step)] { CompleteIfAlive(awaited); });
    // The token is captured by value, so each step takes off just its own listener, even if
    // several were started on one tab.
    step.StepEnded().Add(
        [self = engine::Handle<UIButtonGroup>(this), tab, listener](IOnboardingStep&) {
            if (engine::Button* button = tab.Get()) button->onClick.Remove(listener);
            if (UIButtonGroup* group = self.Get()) group->EnableAllButtons();
        });
}

}  // namespace zoofold
