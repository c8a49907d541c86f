#pragma once
// The game's SDK glue, a component on the "Main" screen, kept across screen loads and working
// once per run (the one a later "Main" brings finds it running and stays inert). When created it
// starts Ravelin, subscribes the ad rules to the SDK's outcomes and starts the play timer; when it
// starts it readies remote configuration, decides review mode, requests the banner and counts the
// launch.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"

namespace zoofold {

class SDKManager final : public engine::Component {
  public:
    static constexpr int FrameRate = 100;
    static constexpr const char* TimesPlayedKey = "TimesPlayed";
    static constexpr const char* TimeInGameKey = "_game_timeInGame";

    // True when the running version is under store review: no ads, no claim or skip button.
    [[nodiscard]] static bool& reviewMode();
    // The running glue of the current engine, or null.
    [[nodiscard]] static SDKManager* Instance();

    // Decides review mode from remote "REVIEW_MODE"; again every second until it is present.
    void SetRemoteParameters();
    // Requests the banner `waitTime` seconds of game time from now, once remote configuration
    // is ready.
    void DelayedShowBanner(double waitTime);
    // One second of play: "_game_timeInGame" and "ads.timeSinceLastInterstitial" count up.
    static void CountGameTime();
    // Stores "adsDisabled" = 1 and hides the banner.
    static void BlockAdsAfterBuyingInapp();

    // Review mode for `appVersion` against a "REVIEW_MODE" text holding a ".": on when the
    // version is at or above it. None, with `error` naming the value, when either is not a
    // dotted version.
    [[nodiscard]] static std::optional<bool> ReviewModeFor(std::string_view appVersion,
                                                           std::string_view reviewVersion,
                                                           std::string* error = nullptr);

  protected:
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

  private:
    bool duplicate_ = false;
    double nextCount_ = 0.0;  // game time of the next counted second
};

}  // namespace zoofold
