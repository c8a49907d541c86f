/*
 * Folds hover, press and selection flags into one state and shows it on a graphic. Each event
 * handler changes its flag and calls ApplyTransition, which asks CurrentState what to show and
 * writes a tint or an override sprite. The late update does the same, so a change to interactable
 * or to a canvas group shows up without any event. Button and Toggle build on this and check
 * IsInteractable before they act on a click or submit.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace engine {

Graphic* Selectable::TargetGraphic() const {
    if (Graphic* g = targetGraphic_.Get()) return g;
    // The result is null when this object has no Graphic either, so callers test it.
    return Owner().GetComponent<Graphic>();
}

bool Selectable::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && CanvasGroup::Effective(Owner()).interactable;
}

// The order of the tests is the priority: a control both hovered and pressed reads Pressed.
// Disabled hides the flags without clearing them, so they count again once interaction is allowed.
SelectionState Selectable::CurrentState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pressed_) return SelectionState::Pressed;
    if (hovered_) return SelectionState::Highlighted;
    if (selected_) return SelectionState::Selected;
    return SelectionState::Normal;
}

void Selectable::ApplyTransition() {
    Graphic* g = TargetGraphic();
    if (!g) return;
    // CurrentState would report Disabled for an inactive component, because IsInteractable
    // requires it to be active and enabled. Such a component shows Normal instead.
    const SelectionState state = IsActiveAndEnabled() ? CurrentState() : SelectionState::Normal;
    if (transition == Transition::ColorTint) {
        Color c = colors.normalColor;
        switch (state) {
            case SelectionState::Normal:
                break;
            case SelectionState::Highlighted:
                c = colors.highlightedColor;
                break;
            case SelectionState::Pressed:
                c = colors.pressedColor;
                break;
            case SelectionState::Selected:
                c = colors.selectedColor;
                break;
            case SelectionState::Disabled:
                c = colors.disabledColor;
                break;
        }
        g->tint = c * colors.colorMultiplier;
        // Only alpha is limited here; the colour channels keep what the multiplication gave.
        g->tint.a = std::min(1.0f, g->tint.a);
    } else if (transition == Transition::SpriteSwap) {
        // Sprite swapping needs an Image; another kind of graphic is left as it is.
        if (auto* image = dynamic_cast<Image*>(g)) {
            const std::string* s = nullptr;
            switch (state) {
                case SelectionState::Normal:
                    break;
                case SelectionState::Highlighted:
                    s = &spriteState.highlightedSprite;
                    break;
                case SelectionState::Pressed:
                    s = &spriteState.pressedSprite;
                    break;
                case SelectionState::Selected:
                    s = &spriteState.selectedSprite;
                    break;
                case SelectionState::Disabled:
                    s = &spriteState.disabledSprite;
                    break;
            }
            // Normal has no sprite in SpriteState, so s stays null and the override from an
            // earlier state is dropped.
            image->overrideSprite = s ? *s : std::string();
        }
    }
}

void Selectable::OnPointerEnter(const PointerEventData&) {
    hovered_ = true;
    ApplyTransition();
}

void Selectable::OnPointerExit(const PointerEventData&) {
    hovered_ = false;
    ApplyTransition();
}

void Selectable::OnPointerDown(const PointerEventData&) {
    pressed_ = true;
    ApplyTransition();
}

void Selectable::OnPointerUp(const PointerEventData&) {
    pressed_ = false;
    ApplyTransition();
}

void Selectable::OnSelect() {
    selected_ = true;
    ApplyTransition();
}

void Selectable::OnDeselect() {
    selected_ = false;
    ApplyTransition();
}

void Selectable::OnLateUpdate() {
    ApplyTransition();
}

void Selectable::OnEnable() {
    ApplyTransition();
}

void Selectable::OnDisable() {
    // Flags left set would bring the old hover, press or selection back at the next enable.
    hovered_ = pressed_ = selected_ = false;
    if (Graphic* g = TargetGraphic()) {
        // Both the tint and the sprite are reset whichever transition is chosen, so nothing
        // remains if the transition was switched while enabled.
        g->tint = Color::White();
        if (auto* image = dynamic_cast<Image*>(g)) image->overrideSprite.clear();
    }
}

// ---------------------------------------------------------------- Button

void Button::OnPointerClick(const PointerEventData&) {
    if (IsInteractable()) onClick.Raise();
}

void Button::OnSubmit() {
    if (IsInteractable()) onClick.Raise();
}

// ---------------------------------------------------------------- Toggle

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    ShowGraphic();
}

void Toggle::SetIsOn(bool on) {
    // Setting the present value again returns here, so listeners hear only real changes.
    if (on == isOn_) return;
    // The flag and the check graphic are updated before the event, so a listener calling IsOn gets
    // the new value.
    SetIsOnWithoutNotify(on);
    onValueChanged.Raise(on);
}

void Toggle::SetGraphic(Graphic* graphic) {
    graphic_ = graphic;
    ShowGraphic();
}

void Toggle::ShowGraphic() {
    if (Graphic* g = graphic_.Get()) g->SetEnabled(isOn_);
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::OnSubmit() {
    if (IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    // Brings the check graphic in line with isOn_, which starts true, even if no setter has run.
    ShowGraphic();
}

}  // namespace engine
