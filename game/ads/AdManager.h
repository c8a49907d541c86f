#pragma once
// The game's ad rules on top of Ravelin: the interstitial gate (review mode, remote switches,
// play time and requests since the last interstitial), rewarded offers with their switches and
// no-fill reports, the banner switch, and the outcomes of the one pending request of each kind.
// Class-level state, one per running engine.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/ads/AdsSdk.h"
#include "game/ads/RVFetch.h"

namespace engine {
class GameObject;
}

namespace zoofold {

class AdManager {
  public:
    static constexpr const char* TimeSinceLastInterstitialKey = "ads.timeSinceLastInterstitial";
    static constexpr const char* AdsDisabledKey = "adsDisabled";

    AdManager() = delete;

    // ---- state
    // Per rewarded variant: a no-fill was already reported.
    [[nodiscard]] static std::map<std::string, bool>& isPlacementShown();
    // Interstitial requests since the last reset (memory only).
    [[nodiscard]] static int& interstitialCount();
    // A watched rewarded video resets the request count; with the second, the timer too.
    [[nodiscard]] static bool& resetInterstitialInterval();
    [[nodiscard]] static bool& resetInterstitialQueue();
    // The banner was requested this run.
    [[nodiscard]] static bool& banerIsActive();
    [[nodiscard]] static std::vector<std::shared_ptr<RVFetch>>& activeRvFetches();
    // Stored seconds of play since the last interstitial.
    [[nodiscard]] static int timeFromLastInterstitial();
    static void SetTimeFromLastInterstitial(int seconds);
    // Stored switch: every interstitial and the banner off.
    [[nodiscard]] static bool adsDisabled();
    static void SetAdsDisabled(bool disabled);

    // ---- set-up
    // Subscribes to Ravelin's ad outcomes; only the first call does.
    static void SetupPMEvents();
    // SetRemoteParameters.
    static void Init();
    // Reads "RESET_INTERSTITIAL_INTERVAL" and "RV_RESET_INT_QUEUE"; again every second until
    // both are present.
    static void SetRemoteParameters();

    // ---- banner
    static void ShowBanner();
    // Hides a requested banner; it is not requested again this run.
    static void HideBanner();

    // ---- interstitials
    // Counts the request; shows the interstitial when the gate allows it and one is ready, and
    // `callback` runs when it closes or fails; otherwise `callback` runs at once.
    static void ShowInterstitial(std::string_view variant, bool showCountdown,
                                 std::function<void()> callback);
    [[nodiscard]] static bool IsInterstitialAvailable(std::string_view variant);
    static void ResetInterstitialTracking(bool resetTime);

    // ---- rewarded videos
    // Shows `variant` + `suffix` when available; `callback` gets the outcome (false at once when
    // unavailable) and `videoStartCallback` runs when the video starts.
    static void ShowRewarded(std::string_view variant, std::function<void(bool)> callback,
                             std::string_view suffix, std::function<void()> videoStartCallback);
    // Reports a no-fill through Ravelin when the video is not ready (see "check_no_fill").
    [[nodiscard]] static bool IsRewardedAvailable(std::string_view variant,
                                                  std::string_view suffix);
    // Polls until `adVariant` is available while `owner` exists; one poll per owner.
    static void FetchRV(engine::GameObject* owner, std::string adVariant,
                        std::function<void()> callback);

    // ---- seam
    // Replaces what the rules call in the SDK on the current engine; null restores Ravelin.
    static void SetSdk(std::shared_ptr<IAdsSdk> sdk);
    [[nodiscard]] static IAdsSdk& Sdk();
};

}  // namespace zoofold
