/*
 * Hands the animals of a merge to the merge screen, remembers the player's initial animal, and
 * switches between the merge and main screens. Its data lives in one state object on the engine,
 * which the accessors expose by reference. Both load functions first allow for an interstitial,
 * then store what the next screen needs, then load it.
 */
#include "game/catalogue/ZoofoldManager.h"

#include "engine/core/Engine.h"
#include "game/ads/ZoofoldManagerAds.h"
#include "game/catalogue/AnimalDatabase.h"

namespace zoofold {

namespace {

// The three animal pointers do not own their records and stay null until a merge sets them.
struct ZoofoldManagerState {
    Animal* mergeScene_a = nullptr;
    Animal* mergeScene_b = nullptr;
    Animal* mergeScene_merged = nullptr;
    DatabasedVariable<NullableText> db_InitialAnimal{"DefaultAnimal", std::nullopt};
    DatabasedVariable<bool> ShouldAddPoint{"CachedPoint", false};
};

ZoofoldManagerState& State() {
    return engine::Engine::Get().State<ZoofoldManagerState>();
}

}  // namespace

// Returns the slot itself, so callers can assign through the call, as LoadMergeScene does.
Animal*& ZoofoldManager::mergeScene_a() {
    return State().mergeScene_a;
}
Animal*& ZoofoldManager::mergeScene_b() {
    return State().mergeScene_b;
}
Animal*& ZoofoldManager::mergeScene_merged() {
    return State().mergeScene_merged;
}
DatabasedVariable<NullableText>& ZoofoldManager::db_InitialAnimal() {
    return State().db_InitialAnimal;
}
DatabasedVariable<bool>& ZoofoldManager::ShouldAddPoint() {
    return State().ShouldAddPoint;
}

// Null when nothing is stored, and also when the stored name matches no animal in the catalogue.
Animal* ZoofoldManager::InitialAnimal() {
    const NullableText stored = db_InitialAnimal().Value();
    return stored ? AnimalDatabase::Find(*stored) : nullptr;
}

// Stores the name, not the pointer; a null animal clears the choice.
void ZoofoldManager::SetInitialAnimal(const Animal* animal) {
    db_InitialAnimal().SetValue(animal ? NullableText(animal->name) : NullableText());
}

void ZoofoldManager::MaybeShowSceneLoadInterstitial(bool skipAd) {
    if (skipAd) return;
    if (engine::Engine::Get().GetTime().GameTime() > InterstitialGameTime)
        Ads::ShowInterstitial("scene_load", nullptr);
}

void ZoofoldManager::LoadMergeScene(Animal* a, Animal* b, Animal* merged, bool skipAd) {
    MaybeShowSceneLoadInterstitial(skipAd);
    // Set before the screen loads, so it can read them from the start.
    mergeScene_a() = a;
    mergeScene_b() = b;
    mergeScene_merged() = merged;
    engine::Engine::Get().LoadScreen(MergeScreen);
    // A hybrid that already reads as unlocked (by default, or by an earlier merge) earns no
    // point and no report, even when its flag was never stored.
    if (merged && !merged->Unlocked() && merged->Unlock()) ShouldAddPoint().SetValue(true);
}

void ZoofoldManager::LoadMainScene(const Animal* defaultAnimal, bool skipAd) {
    MaybeShowSceneLoadInterstitial(skipAd);
    // A null animal keeps the stored choice here instead of clearing it.
    if (defaultAnimal) SetInitialAnimal(defaultAnimal);
    engine::Engine::Get().LoadScreen(MainScreen);
}

}  // namespace zoofold
