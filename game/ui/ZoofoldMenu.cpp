#include "game/ui/ZoofoldMenu.h"

#include "engine/core/Engine.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "game/catalogue/AnimalDatabase.h"
#include "game/catalogue/ZoofoldManager.h"
#include "game/scheduler/CInvoker.h"
#include "game/view/AnimalModelFactory.h"

namespace zoofold {

namespace {

bool IsHybrid(const Animal* animal) {
    return animal && animal->Craftable;
}

}  // namespace

void ZoofoldMenu::Show(Animal* animal) {
    Owner().SetActive(true);
    SetAnimalA(animal);
}

void ZoofoldMenu::Hide() {
    a = b = nullptr;
    Owner().SetActive(false);
}

void ZoofoldMenu::SetAnimalA(Animal* animal) {
    a = animal;
    // A hybrid takes no partner: one picked before goes, and its preview with it.
    if (IsHybrid(a) && b) {
        b = nullptr;
        OnAnimalBSelected.Raise(b);
    }
    Refresh();
}

void ZoofoldMenu::SetAnimalB(Animal* animal) {
    if (animal && IsHybrid(a)) return;
    b = animal;
    OnAnimalBSelected.Raise(b);
    Refresh();
}

void ZoofoldMenu::Refresh() {
    if (!a) return;
    engine::Engine& engine = GetEngine();
    if (engine::RawImage* image = animalAImage.Get())
        image->texture = AnimalModelFactory::Icon(engine, a->Icon);
    const bool hybrid = IsHybrid(a);
    if (engine::GameObject* o = noMergeOverlay.Get()) o->SetActive(hybrid);
    if (b)
        if (engine::RawImage* image = animalBImage.Get())
            image->texture = AnimalModelFactory::Icon(engine, b->Icon);
    // A hybrid asks for no partner.
    if (engine::GameObject* o = noBSelectedOverlay.Get()) o->SetActive(b == nullptr && !hybrid);
    if (engine::CanvasGroup* g = partnerGroup.Get()) {
        g->interactable = g->blocksRaycasts = !hybrid;
        g->alpha = hybrid ? DisabledPartnerAlpha : 1.0f;
    }
    // A pair without a recipe (a hybrid in slot A) offers no button that would only close.
    Animal* preview = b ? AnimalDatabase::Merge(a, b, false, false) : nullptr;
    if (engine::GameObject* o = MergeButton.Get()) o->SetActive(preview != nullptr);
    if (!preview) return;
    // "Again" only for a hybrid already made; a pair of the same animal makes nothing new.
    const bool again = preview->Craftable && preview->Unlocked();
    if (engine::Image* image = mergeButtonImage.Get())
        image->sprite = again ? AlreadyMergedSprite : MergeButtonNormalSprite;
    if (engine::Text* text = mergeButtonText.Get())
        text->text = std::string("Merge") + (again ? " Again" : "");
    CInvoker::InvokeDelayed(
        [button = MergeButton] {
            if (engine::GameObject* o = button.Get())
                if (auto* rect = o->GetComponent<engine::RectTransform>())
                    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
        },
        RebuildDelay);
}

void ZoofoldMenu::TryMerge() {
    engine::Handle<ZoofoldMenu> self(this);
    if (a && b)
        if (Animal* merged = AnimalDatabase::Merge(a, b, true, true))
            ZoofoldManager::LoadMergeScene(a, b, merged, false);
    // Outside a frame the switch is immediate and this menu is already gone.
    if (self) Hide();
}

}  // namespace zoofold
