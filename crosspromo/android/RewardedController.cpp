/*
 * Shows rewarded ads and turns their Android events into calls on the ad found under the event's
 * identifier. The hide event also carries the reward: its data is parsed to a flag that
 * HideWithResult stores and passes to its handlers. Once hidden that way, the ad is removed from
 * the active controller, and further events for it end in a warning.
 */
#include "crosspromo/android/RewardedController.h"

#include "framework/logging/Log.h"
#include "platform/android/SimulatedClasses.h"

namespace tessary {

void Rewarded::Show() {
    Forget(ShowAsync());
}

Task<> Rewarded::ShowAsync() {
    return ShowFullScreenAsync(platform::android::WebViewRewardedClass, "ShowRewarded",
                               "[CP] Show rewarded with id ", &RewardedController::HandleAdEvent);
}

void Rewarded::HideWithResult(bool grantReward) {
    // A handler may drop the last reference to this ad.
    const auto keep = weak_from_this().lock();
    // The mark and the reward flag are both set before any handler runs, so handlers see
    // IsDestroyed() as true and GrantReward() with its new value.
    MarkDestroyed();
    grantReward_ = grantReward;
    // Handlers that need the reward run ahead of the plain Hidden ones.
    hiddenWithResult_.Raise(grantReward);
    Hidden().Raise();
}

void RewardedController::HandleAdEvent(const std::string& adId, const std::string& eventId,
                                       const std::string& data) {
    RewardedController* controller = Active();
    if (!controller) {
        Log::Error("[CP] Rewarded event received, but the controller is not set!");
        return;
    }
    // Two event names lead to the hide branch; an unknown name is logged with its data and changes
    // no ad.
    if (eventId == "click") {
        if (const auto ad = controller->Find(adId))
            ad->Click();
        else
            Log::Warning("Received a 'clicked' event for rewarded which is no longer available.");
    } else if (eventId == "OnAdHidden" || eventId == "hidden") {
        if (const auto ad = controller->Find(adId)) {
            // Only a "true" text earns the reward: " TRUE " grants it, while empty data or "1"
            // hides the ad without it.
            ad->HideWithResult(ParseEventFlag(data));
            controller->Remove(adId);
        } else {
            Log::Warning("Received a 'hidden' event for rewarded which is no longer available.");
        }
    } else if (eventId == "shown") {
        if (const auto ad = controller->Find(adId))
            ad->OnAdExecuted(ParseEventFlag(data));
        else
            Log::Warning("Received an 'executed' event for rewarded which is no longer available.");
    } else {
        Log::Error("[CP] Unrecognized ad event " + eventId + " for rewarded with id " + adId +
                   " and data: " + data);
    }
}

}  // namespace tessary
