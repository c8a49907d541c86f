#pragma once
// The game's entry point to analytics: one event with one parameter, its texts lower-cased with
// spaces as underscores, and a wrapper for each game event.
#include <string>
#include <string_view>

#include "game/catalogue/ZoofoldManager.h"

namespace zoofold {

class ZoofoldManager::Analytics {
  public:
    Analytics() = delete;

    // Logs the texts as given, then sends the normalised event with one parameter.
    static void TrackEvent(std::string_view eventName, std::string_view parametername,
                           std::string_view parametervalue);
    // " " becomes "_" and letters become lower case.
    [[nodiscard]] static std::string Normalise(std::string_view text);

    // "view_animal": a model viewer shows an animal the player chose.
    static void TrackViewAnimal(std::string_view animal);
    // "animal_unlocked": an animal's unlock was stored.
    static void TrackAnimalUnlocked(std::string_view animal);
    // "animal_merged": a committed merge unlocked its hybrid.
    static void TrackAnimalMerged(std::string_view animal);
    // "animal_rv": an animal's video lock was lifted.
    static void TrackAnimalRV(std::string_view animal);
    // "level_up" with the new level.
    static void TrackLevelUp(int level);
    // "onboarding_stage_complete" with the finished stage index.
    static void TrackOnboardingStageComplete(int stage);
    // "use_skip_point" with the skip points left.
    static void TrackUseSkipPoint(int totalRemaining);
    // "earn_skip_points" with the skip points after the reward.
    static void TrackEarnSkipPoints(int totalRemaining);
};

}  // namespace zoofold
