#pragma once
// Process-wide game state that carries a chosen pair from the collection screen to the merge
// screen, the remembered first animal, the pending merge point, and the two screen switches.
#include "game/catalogue/Animal.h"
#include "game/storage/DatabasedVariable.h"

namespace zoofold {

class ZoofoldManager {
  public:
    static constexpr const char* MainScreen = "Main";
    static constexpr const char* MergeScreen = "Merge";
    // Game time after which a screen switch may request the "scene_load" interstitial.
    static constexpr double InterstitialGameTime = 60.0;

    // The game's entry points to ads and analytics (game/ads/).
    class Ads;
    class Analytics;

    ZoofoldManager() = delete;

    // The pair being merged and the hybrid being revealed; memory only, not owned.
    [[nodiscard]] static Animal*& mergeScene_a();
    [[nodiscard]] static Animal*& mergeScene_b();
    [[nodiscard]] static Animal*& mergeScene_merged();
    // Stored text "DefaultAnimal": name of the animal the main viewer shows first.
    [[nodiscard]] static DatabasedVariable<NullableText>& db_InitialAnimal();
    // Stored bool "CachedPoint": a merge point waits to be granted on "Main".
    [[nodiscard]] static DatabasedVariable<bool>& ShouldAddPoint();

    // The catalogue's animal named by "DefaultAnimal", or null.
    [[nodiscard]] static Animal* InitialAnimal();
    static void SetInitialAnimal(const Animal* animal);

    // May request the "scene_load" interstitial, stores the three references and requests
    // "Merge"; then, if `merged` was still locked, unlocks it and stores a pending point.
    static void LoadMergeScene(Animal* a, Animal* b, Animal* merged, bool skipAd);
    // May request the "scene_load" interstitial, remembers `defaultAnimal` (when given) and
    // requests "Main".
    static void LoadMainScene(const Animal* defaultAnimal, bool skipAd);

  private:
    static void MaybeShowSceneLoadInterstitial(bool skipAd);
};

}  // namespace zoofold
