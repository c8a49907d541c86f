/*
 * Fills the level-up panel and hands out its reward, with Continue and Claim both ending in Hide.
 * Show comes first, because it stores the reward and level the other methods read. Claim's first
 * callback unlocks the reward outright, while its second falls back to Continue, which may
 * video-lock it.
 */
#include "game/progress/LevelUpCanvas.h"

#include "game/ads/SDKManager.h"
#include "game/ads/ZoofoldManagerAds.h"
#include "game/catalogue/AnimalDatabase.h"
#include "game/catalogue/ZoofoldManager.h"

namespace zoofold {

void LevelUpCanvas::Show(const ProgressLevel& data) {
    if (engine::Text* t = levelText.Get()) t->text = std::to_string(data.Level);
    // Exactly one of the two buttons is active: claim for an rv level outside review mode,
    // continue otherwise.
    const bool claim = data.rv && !SDKManager::reviewMode();
    if (engine::GameObject* o = claimButton.Get()) o->SetActive(claim);
    if (engine::GameObject* o = continueButton.Get()) o->SetActive(!claim);
    if (engine::Text* t = animalNameText.Get())
        t->text = data.AnimalUnlocked ? data.AnimalUnlocked->name : std::string();
    if (animalDisplay) animalDisplay(data.AnimalUnlocked, -1);
    Owner().SetActive(true);
    animalUnlocked = data.AnimalUnlocked;
    level = data;
}

void LevelUpCanvas::Continue() {
    if (Animal* reward = animalUnlocked) {
        // Raised before the unlock, so listeners still see the reward locked.
        AnimalDatabase::OnAnimalUnlocked().Raise(reward);
        reward->Unlock();
        // Must precede Hide, which asks IsLockedRV whether the reward may be shown first.
        if (level && level->rv) reward->LockRV();
    }
    Hide();
}

void LevelUpCanvas::Claim() {
    if (!animalUnlocked) {
        Hide();
        return;
    }
    engine::Handle<LevelUpCanvas> self(this);
    ZoofoldManager::Ads::ShowLevelUpRV(
        [self] {
            LevelUpCanvas* panel = self.Get();
            if (!panel || !panel->animalUnlocked) return;
            AnimalDatabase::OnAnimalUnlocked().Raise(panel->animalUnlocked);
            panel->animalUnlocked->Unlock();
            panel->Hide();
        },
        [self] {
            if (LevelUpCanvas* panel = self.Get()) panel->Continue();
        });
}

void LevelUpCanvas::Hide() {
    Animal* first = animalUnlocked && !animalUnlocked->IsLockedRV() ? animalUnlocked : nullptr;
    // Taken before the load, which may destroy this panel; Owner() is touched afterwards only if
    // the handle still resolves.
    engine::Handle<LevelUpCanvas> self(this);
    ZoofoldManager::LoadMainScene(first, true);
    // Outside a frame the reload is immediate and this panel is already gone.
    if (self) Owner().SetActive(false);
}

}  // namespace zoofold
