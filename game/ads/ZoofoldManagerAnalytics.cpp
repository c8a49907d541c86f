/*
 * Gives each game event a fixed name and parameter key and funnels them all through TrackEvent.
 * That logs the raw texts, normalises name, key and value alike, and passes a one-entry map to
 * AnalyticsManager. TrackLevelUp(3), for example, logs "Tracking Event 'level_up' data (level:3)."
 * and sends level_up with level = 3.
 */
#include "game/ads/ZoofoldManagerAnalytics.h"

#include "engine/core/Engine.h"
#include "game/ads/AnalyticsManager.h"

namespace zoofold {

std::string ZoofoldManager::Analytics::Normalise(std::string_view text) {
    std::string out(text);
    // Works byte by byte on ASCII only, whatever the locale: "Red Panda" becomes "red_panda",
    // while digits, punctuation and accented UTF-8 letters pass unchanged.
    for (char& c : out) {
        if (c == ' ')
            c = '_';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

void ZoofoldManager::Analytics::TrackEvent(std::string_view eventName,
                                           std::string_view parametername,
                                           std::string_view parametervalue) {
    engine::Engine::Get().Log().Info("Tracking Event '" + std::string(eventName) + "' data (" +
                                     std::string(parametername) + ":" +
                                     std::string(parametervalue) + ").");
    // The value is normalised too, so names differing only in case, or in space against
    // underscore, are sent as the same value.
    AnalyticsManager::TrackEvent(
        Normalise(eventName),
        EventParameters{{Normalise(parametername), Normalise(parametervalue)}});
}

void ZoofoldManager::Analytics::TrackViewAnimal(std::string_view animal) {
    TrackEvent("view_animal", "animal", animal);
}

void ZoofoldManager::Analytics::TrackAnimalUnlocked(std::string_view animal) {
    TrackEvent("animal_unlocked", "animal", animal);
}

void ZoofoldManager::Analytics::TrackAnimalMerged(std::string_view animal) {
    TrackEvent("animal_merged", "animal", animal);
}

void ZoofoldManager::Analytics::TrackAnimalRV(std::string_view animal) {
    TrackEvent("animal_rv", "animal", animal);
}

void ZoofoldManager::Analytics::TrackLevelUp(int level) {
    TrackEvent("level_up", "level", std::to_string(level));
}

void ZoofoldManager::Analytics::TrackOnboardingStageComplete(int stage) {
    TrackEvent("onboarding_stage_complete", "stage", std::to_string(stage));
}

void ZoofoldManager::Analytics::TrackUseSkipPoint(int totalRemaining) {
    TrackEvent("use_skip_point", "total_remaining", std::to_string(totalRemaining));
}

void ZoofoldManager::Analytics::TrackEarnSkipPoints(int totalRemaining) {
    TrackEvent("earn_skip_points", "total_remaining", std::to_string(totalRemaining));
}

}  // namespace zoofold
