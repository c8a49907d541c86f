#pragma once
// The two-slot merge menu: slot A and slot B with their icons, the overlays for a missing B and
// for a hybrid in slot A, and the merge button, labelled by a preview of the pair's recipe.
// The merge button shows only for a pair with a recipe; it commits the merge and switches to
// the merge screen. A hybrid in slot A merges no further: its label shows instead of the partner
// prompt, and the partner list is dimmed and takes no taps.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/events/CallbackList.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/catalogue/Animal.h"

namespace zoofold {

class ZoofoldMenu : public engine::Component {
  public:
    static constexpr double RebuildDelay = 0.01;

    engine::Handle<engine::RawImage> animalAImage;
    engine::Handle<engine::RawImage> animalBImage;
    Animal* a = nullptr;
    Animal* b = nullptr;
    engine::Handle<engine::GameObject> MergeButton;
    engine::Handle<engine::GameObject> noBSelectedOverlay;
    engine::Handle<engine::GameObject> noMergeOverlay;
    engine::CallbackList<Animal*> OnAnimalBSelected;
    engine::Handle<engine::Image> mergeButtonImage;
    engine::Handle<engine::Text> mergeButtonText;
    std::string MergeButtonNormalSprite;
    std::string AlreadyMergedSprite;
    // The partner list, gated while slot A holds a hybrid.
    engine::Handle<engine::CanvasGroup> partnerGroup;
    static constexpr float DisabledPartnerAlpha = 0.35f;

    // Slot A = `animal`, the menu shown. A hybrid in slot A clears slot B.
    void Show(Animal* animal);
    // Both slots cleared, the menu hidden.
    void Hide();
    void SetAnimalA(Animal* animal);
    // Ignored (slot B stays empty) while slot A holds a hybrid.
    void SetAnimalB(Animal* animal);
    void ClearAnimalB() { SetAnimalB(nullptr); }
    // The merge button: commits the pair's recipe and opens the merge screen; closes the menu
    // in every case.
    void TryMerge();
    void Refresh();
};

}  // namespace zoofold
