/*
 * Draws one animal on a reusable button and routes its clicks. Setup stores the animal and its
 * number, then Refresh clears the previous look through ResetLooks and applies the locked,
 * video-locked or open one. The two listener tokens record whether a click currently selects the
 * animal or asks for the video, so ResetLooks can swap them back. Highlight changes arrive
 * separately through OnStateChanged, and ResetLooks reads the same state when it restores
 * interaction.
 */
#include "game/ui/AnimalSelectorButton.h"

#include "engine/core/Engine.h"
#include "game/ads/ZoofoldManagerAds.h"
#include "game/catalogue/ZoofoldManager.h"
#include "game/view/AnimalModelFactory.h"

namespace zoofold {

engine::RawImage* AnimalSelectorButton::Icon() const {
    return Owner().GetComponentInChildren<engine::RawImage>(true);
}

engine::Button* AnimalSelectorButton::ButtonPart() const {
    return Owner().GetComponent<engine::Button>();
}

void AnimalSelectorButton::OnCreate() {
    ListenForSelection();
}

void AnimalSelectorButton::ListenForSelection() {
    engine::Button* button = ButtonPart();
    if (!button) return;
    button->onClick.Clear();
    AddSelectionListener(*button);
}

void AnimalSelectorButton::AddSelectionListener(engine::Button& button) {
    // The animal is read at click time, not captured here, so one listener keeps working when
    // Setup gives the button another animal. The handle makes the callback do nothing once the
    // button component is gone.
    selectionListener_ = button.onClick.Add([self = engine::Handle<AnimalSelectorButton>(this)] {
        AnimalSelectorButton* b = self.Get();
        if (b && b->currentAnimal) b->OnClicked.Raise(b->currentAnimal);
    });
}

void AnimalSelectorButton::ResetLooks(engine::Button* button) {
    engine::Image* bg = background.Get();
    // The sprite is saved once, before Refresh has replaced it for the first time; saving it later
    // would record a locked or special background as the authored one. Whenever bg is set the
    // saved value exists, so the next line can dereference it.
    if (bg && !authoredBackground_) authoredBackground_ = bg->sprite;
    if (bg) bg->sprite = *authoredBackground_;
    if (engine::GameObject* badge = lockedRVImageOverlay.Get()) badge->SetActive(false);
    if (!button) return;
    // Interaction follows the highlight state again; a locked animal takes it away below.
    button->interactable = state != SelectorButtonState::Disabled;
    // Removal by token takes off the video callback alone and leaves callbacks added through
    // AddListener in place.
    if (videoListener_) {
        button->onClick.Remove(videoListener_);
        videoListener_ = {};
    }
    // An empty token means the selection callback was cleared for a video-locked animal, or never
    // added. Testing it keeps repeated refreshes from adding a second one, which would raise
    // OnClicked twice per click.
    if (!selectionListener_) AddSelectionListener(*button);
}

engine::CallbackToken AnimalSelectorButton::AddListener(std::function<void()> action) {
    engine::Button* button = ButtonPart();
    return button ? button->onClick.Add(std::move(action)) : engine::CallbackToken{};
}

void AnimalSelectorButton::RemoveListener(engine::CallbackToken token) {
    if (engine::Button* button = ButtonPart()) button->onClick.Remove(token);
}

void AnimalSelectorButton::Setup(Animal* animal, int buttonIndex) {
    currentAnimal = animal;
    index = buttonIndex;
    Refresh();
}

// The digits are padded before the sign is put back, so 7 gives "007", -7 gives "-007" and 1234
// stays "1234".
std::string AnimalSelectorButton::FormatIndex(int number) {
    std::string digits = std::to_string(number < 0 ? -number : number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return number < 0 ? "-" + digits : digits;
}

void AnimalSelectorButton::Refresh() {
    Animal* animal = currentAnimal;
    if (!animal) return;
    engine::Button* button = ButtonPart();
    engine::RawImage* icon = Icon();
    // IgnoreLocked lifts only this lock; the video lock is still tested further down.
    const bool locked = !animal->Unlocked() && !IgnoreLocked;
    // A reused button first loses what the previous animal left on it.
    ResetLooks(button);

    if (button && locked) button->interactable = false;
    if (icon) icon->texture = AnimalModelFactory::Icon(GetEngine(), animal->Icon);
    if (locked) {
        if (engine::Image* bg = background.Get()) bg->sprite = lockedAnimalBackgroundSprite;
        if (icon) icon->color = engine::Color{0, 0, 0, 0.25f};
        if (engine::Text* t = indexText.Get(); t && index != -1) t->text = "???";
        return;
    }
    if (icon) icon->color = engine::Color::White();

    if (animal->IsLockedRV()) {
        if (engine::Image* bg = background.Get()) bg->sprite = lockedRVBAnimalBackgroundSprite;
        if (engine::GameObject* badge = lockedRVImageOverlay.Get()) badge->SetActive(true);
        if (button) {
            // Clear drops every click callback, including those from AddListener, so a click
            // cannot also raise OnClicked for an animal still behind the video. Emptying the token
            // tells the next ResetLooks to add the selection callback again.
            button->onClick.Clear();
            selectionListener_ = {};
            videoListener_ =
                button->onClick.Add([self = engine::Handle<AnimalSelectorButton>(this)] {
                    AnimalSelectorButton* b = self.Get();
                    if (!b || !b->currentAnimal) return;
                    // The animal is fixed at the click, so the video's callback unlocks and opens
                    // that one even if the button has been set up for another meanwhile.
                    Animal* videoLocked = b->currentAnimal;
                    ZoofoldManager::Ads::ShowMenuUnlockRV(
                        [videoLocked] {
                            videoLocked->UnlockRV();
                            ZoofoldManager::LoadMainScene(videoLocked, true);
                        },
                        nullptr);
                });
        }
    }
    // Video-locked animals reach this point too: a craftable one ends up with the special
    // background, and its badge still marks the video lock.
    if (animal->Craftable)
        if (engine::Image* bg = background.Get()) bg->sprite = specialAnimalBackgroundSprite;
    if (engine::Text* t = indexText.Get(); t && index != -1) t->text = FormatIndex(index);
}

void AnimalSelectorButton::OnStateChanged(SelectorButtonState newState) {
    bool interactable = true;
    float alpha = 1.0f;
    bool decorated = false;
    switch (newState) {
        case SelectorButtonState::Highlighted:
            decorated = true;
            break;
        case SelectorButtonState::Disabled:
            interactable = false;
            alpha = DisabledAlpha;
            break;
        case SelectorButtonState::Enabled:
            break;
        // Any other state leaves the button exactly as it was.
        default:
            return;
    }
    if (engine::Button* button = ButtonPart()) button->interactable = interactable;
    if (auto* group = Owner().GetComponent<engine::CanvasGroup>()) group->alpha = alpha;
    if (engine::GameObject* o = FingerPointer.Get()) o->SetActive(decorated);
    if (engine::GameObject* o = Outline.Get()) o->SetActive(decorated);
}

}  // namespace zoofold
