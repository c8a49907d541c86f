/*
 * Assembles one selector button as a small object tree and wraps that assembly in a callable for
 * lists. The root carries the rect, background, button and canvas group; icon, optional number,
 * badge and highlight parts become its children. AnimalSelectorButton goes on last, when the parts
 * it points to exist. The root is still inactive when handed back, so the caller has to activate
 * it.
 */
#include "game/content/AnimalButtonTemplate.h"

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiFactory.h"
#include "game/content/ContentKit.h"
#include "game/content/OnboardingContent.h"

namespace zoofold::content {

AnimalSelectorButton& BuildAnimalButton(engine::GameObject& parent, std::string name,
                                        const AnimalButtonLook& look) {
    engine::GameObject& o = parent.GetEngine().CreateObject(std::move(name), &parent);
    o.SetActive(false);
    auto& rt = o.AddComponent<engine::RectTransform>();
    rt.SetSizeDelta(look.size);
    auto& background = o.AddComponent<engine::Image>();
    background.sprite = sprites::AnimalBase;
    auto& button = o.AddComponent<engine::Button>();
    button.SetTargetGraphic(&background);
    o.AddComponent<engine::CanvasGroup>();

    auto& icon = engine::UiFactory::CreateRect(o, "Icon");
    // The anchors inset the icon by a tenth on each side, and the zero size delta keeps it tied to
    // the button: 116.8 wide in a 146 button.
    icon.SetAnchors({0.1f, 0.1f}, {0.9f, 0.9f});
    icon.SetSizeDelta({0, 0});
    // With raycasts off, a click on the icon reaches the background, the button's target graphic.
    icon.Owner().AddComponent<engine::RawImage>().raycastTarget = false;

    // Stays null when the look is unnumbered, and indexText then receives that null.
    engine::Text* number = nullptr;
    if (look.numbered) {
        number = &Label(o, "Index", "", 26.0f, engine::TextAnchor::LowerRight);
        number->Owner().GetComponent<engine::RectTransform>()->Stretch();
    }
    engine::Image& badge = engine::UiFactory::CreateImage(o, "VideoBadge");
    badge.sprite = sprites::VideoBadge;
    badge.raycastTarget = false;
    badge.Owner().GetComponent<engine::RectTransform>()->Place({1, 1}, {-4, -4}, {48, 48});
    badge.Owner().SetActive(false);
    const HighlightParts highlight = AddHighlightParts(o, {0, -30}, {64, 64});

    auto& animalButton = o.AddComponent<AnimalSelectorButton>();
    animalButton.background = &background;
    animalButton.specialAnimalBackgroundSprite = sprites::AnimalHybrid;
    animalButton.lockedAnimalBackgroundSprite = sprites::AnimalLocked;
    animalButton.lockedRVBAnimalBackgroundSprite = sprites::AnimalVideo;
    animalButton.lockedRVImageOverlay = &badge.Owner();
    animalButton.indexText = number;
    animalButton.IgnoreLocked = look.ignoreLocked;
    animalButton.FingerPointer = highlight.finger;
    animalButton.Outline = highlight.outline;
    return animalButton;
}

std::function<AnimalSelectorButton&(engine::GameObject&)> AnimalButtonTemplate(
    AnimalButtonLook look, std::function<void(AnimalSelectorButton&)> wire) {
    return [look, wire = std::move(wire)](engine::GameObject& parent) -> AnimalSelectorButton& {
        AnimalSelectorButton& made = BuildAnimalButton(parent, "AnimalButton", look);
        // An empty `wire` is allowed and leaves the button without click wiring.
        if (wire) wire(made);
        return made;
    };
}

}  // namespace zoofold::content
