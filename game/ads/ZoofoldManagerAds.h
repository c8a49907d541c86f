#pragma once
// The game's entry points to advertising. Every request is recorded and handed to the backend,
// which by default answers at once that no ad is ready; the game's SDK glue puts Ravelin there.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/ads/GameAdsBackend.h"
#include "game/catalogue/ZoofoldManager.h"

namespace zoofold {

enum class AdKind { Interstitial, Rewarded };

// One request that reached the front.
struct AdRequest {
    AdKind kind = AdKind::Interstitial;
    std::string variant;
    double gameTime = 0.0;  // engine game time when it was made
};

class ZoofoldManager::Ads {
  public:
    Ads() = delete;

    // `OnComplete` (may be empty) runs when the interstitial ends, or at once when none shows.
    static void ShowInterstitial(const std::string& variant, std::function<void()> OnComplete);
    // `OnWatched` runs after a watched video, `OnCancelled` otherwise (each only when given).
    static void ShowRV(const std::string& variant, std::function<void()> OnWatched,
                       std::function<void()> OnCancelled);
    // ShowRV("level_up_unlock", ...).
    static void ShowLevelUpRV(std::function<void()> OnWatched, std::function<void()> OnCancelled);
    // ShowRV("menu_unlock", ...).
    static void ShowMenuUnlockRV(std::function<void()> OnWatched,
                                 std::function<void()> OnCancelled);
    // ShowRV("earn_skips", ...).
    static void EarnSkipPointsRV(std::function<void()> OnWatched,
                                 std::function<void()> OnCancelled);

    // Replaces what answers the requests on the current engine; null restores the default.
    static void SetBackend(std::shared_ptr<IGameAdsBackend> backend);
    // True while the default backend answers (no other was set on the current engine).
    [[nodiscard]] static bool UsesDefaultBackend();
    // Every request made on the current engine, oldest first.
    [[nodiscard]] static const std::vector<AdRequest>& Requests();
};

}  // namespace zoofold
