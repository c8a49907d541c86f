/*
 * Shows interstitials through the Java web-view class and routes the events Android sends back to
 * the ads they concern. Showing registers the static HandleAdEvent as the listener; an event names
 * its ad by identifier, which is looked up among the ads of the active controller. An ad leaves
 * that map at its hidden event, so later events for it only log a warning.
 */
#include "crosspromo/android/InterstitialController.h"

#include "framework/logging/Log.h"
#include "platform/android/SimulatedClasses.h"

namespace tessary {

void Interstitial::Show() {
    Forget(ShowAsync());
}

Task<> Interstitial::ShowAsync() {
    return ShowFullScreenAsync(platform::android::WebViewInterstitialClass, "ShowInterstitial",
                               "[CP] Show interstitial with id ",
                               &InterstitialController::HandleAdEvent);
}

void Interstitial::Hide() {
    // A handler may drop the last reference to this ad.
    const auto keep = weak_from_this().lock();
    // Handlers run before the mark, so an ad not destroyed earlier still reports IsDestroyed() as
    // false inside them.
    Hidden().Raise();
    MarkDestroyed();
}

void InterstitialController::HandleAdEvent(const std::string& adId, const std::string& eventId,
                                           const std::string& data) {
    // The listener is a plain function without an object, so the controller comes from the shared
    // active slot, which Deinitialize empties.
    InterstitialController* controller = Active();
    if (!controller) {
        Log::Error("[CP] Interstitial event received, but the controller is not set!");
        return;
    }
    if (eventId == "click") {
        if (const auto ad = controller->Find(adId))
            ad->Click();
        else
            Log::Warning(
                "Received a 'clicked' event for interstitial which is no longer available.");
    } else if (eventId == "hidden") {
        if (const auto ad = controller->Find(adId)) {
            // The local pointer keeps the ad alive through Remove, and handlers run by Hide can
            // still find it under its identifier.
            ad->Hide();
            controller->Remove(adId);
        } else {
            Log::Warning(
                "Received a 'hidden' event for interstitial which is no longer available.");
        }
    } else if (eventId == "shown") {
        if (const auto ad = controller->Find(adId))
            ad->OnAdExecuted(ParseEventFlag(data));
        else
            Log::Warning(
                "Received an 'executed' event for interstitial which is no longer available.");
    } else {
        Log::Error("[CP] Unrecognized ad event " + eventId + " for interstitial with id " + adId +
                   " and data: " + data);
    }
}

}  // namespace tessary
