#include "crosspromo/android/InterstitialController.h"

#include "crosspromo/android/AndroidCallbackHandler.h"
#include "framework/logging/Log.h"
#include "platform/android/JavaObject.h"
#include "platform/android/SimulatedClasses.h"

namespace tessary {

void Interstitial::Show() {
    Forget(ShowAsync());
}

Task<> Interstitial::ShowAsync() {
    const std::shared_ptr<WebViewAd> self = shared_from_this();
    if (!CanBeUsed()) co_return;
    const std::string content = DisplayContent();
    Log::Info(ShowLogLine("[CP] Show interstitial with id ", content));
    const platform::android::JavaClass interstitial(platform::android::WebViewInterstitialClass);
    interstitial.CallStatic("ShowInterstitial", Identifier(), LocalHostAssetUrl(), content);
    interstitial.CallStatic("SetAdEventListener", std::make_shared<AndroidCallbackHandler>(
                                                      &InterstitialController::HandleAdEvent));
}

void Interstitial::Hide() {
    Hidden().Raise();
    MarkDestroyed();
}

void InterstitialController::HandleAdEvent(const std::string& adId, const std::string& eventId,
                                           const std::string& data) {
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
