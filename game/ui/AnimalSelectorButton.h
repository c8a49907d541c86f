#pragma once
// One animal button: the animal's icon on a background that tells base, hybrid, locked and
// video-locked animals apart, its number in the list, and highlight decorations. A click raises
// OnClicked with the animal; a video-locked animal's click asks for the unlock video instead.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/events/CallbackList.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/catalogue/Animal.h"
#include "game/ui/SelectorButton.h"

namespace zoofold {

class AnimalSelectorButton : public SelectorButton<Animal> {
  public:
    static constexpr float DisabledAlpha = 0.3f;

    Animal* currentAnimal = nullptr;
    engine::CallbackList<Animal*> OnClicked;
    engine::Handle<engine::Image> background;
    std::string specialAnimalBackgroundSprite;
    std::string lockedAnimalBackgroundSprite;
    std::string lockedRVBAnimalBackgroundSprite;
    engine::Handle<engine::GameObject> lockedRVImageOverlay;  // the video badge
    engine::Handle<engine::Text> indexText;                   // optional
    int index = -1;  // 1-based position in its list; -1 shows no number
    // Shows the animal as unlocked whatever its state (pictures of rewards and recipes).
    bool IgnoreLocked = false;
    engine::Handle<engine::GameObject> FingerPointer;
    engine::Handle<engine::GameObject> Outline;

    engine::CallbackToken AddListener(std::function<void()> action);
    void RemoveListener(engine::CallbackToken token);

    void Setup(Animal* animal, int buttonIndex) override;
    void Refresh();
    void OnStateChanged(SelectorButtonState newState) override;

    // The parts of its own object it uses.
    [[nodiscard]] engine::RawImage* Icon() const;
    [[nodiscard]] engine::Button* ButtonPart() const;

    // "7" reads "007"; longer numbers stay as they are.
    [[nodiscard]] static std::string FormatIndex(int number);

  protected:
    void OnCreate() override;

  private:
    void ListenForSelection();
    void AddSelectionListener(engine::Button& button);
    // Undoes what Refresh sets for one animal: the background as authored, no video badge, no
    // video listener (the selection listener back), interaction as the state allows.
    void ResetLooks(engine::Button* button);

    engine::CallbackToken selectionListener_;
    engine::CallbackToken videoListener_;
    std::optional<std::string> authoredBackground_;  // the background before the first Refresh
};

}  // namespace zoofold
