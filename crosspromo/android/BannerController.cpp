/*
 * Shows, hides and unloads house banners through static calls on one Java class and routes the
 * events that come back. Show registers HandleAdEvent as listener; an event then goes to the
 * active controller, which finds the banner by its identifier and calls it. The banner size is
 * kept in engine state, apart from any controller.
 */
#include "crosspromo/android/BannerController.h"

#include <cctype>

#include "crosspromo/android/AndroidCallbackHandler.h"
#include "framework/logging/Log.h"
#include "platform/android/JavaObject.h"
#include "platform/android/SimulatedClasses.h"

namespace tessary {

namespace {

struct BannerSizeState {
    glm::vec2 supportedBannerSize{0.0f, 0.0f};
};

}  // namespace

// Ignores letter case and surrounding whitespace: " True " gives true, while "1" and an empty text
// give false.
bool ParseEventFlag(std::string_view data) {
    while (!data.empty() && std::isspace(static_cast<unsigned char>(data.front())))
        data.remove_prefix(1);
    while (!data.empty() && std::isspace(static_cast<unsigned char>(data.back())))
        data.remove_suffix(1);
    constexpr std::string_view True = "true";
    if (data.size() != True.size()) return false;
    for (std::size_t i = 0; i < True.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(data[i])) != True[i]) return false;
    return true;
}

void Banner::Show() {
    if (!CanBeUsed()) return;
    const std::string content = DisplayContent();
    Log::Info(ShowLogLine("[CP] Show banner with id ", content));
    const platform::android::JavaClass banner(platform::android::WebViewBannerClass);
    // The listener is set before ShowBanner so that the banner's first events already have a
    // receiver.
    banner.CallStatic("SetAdEventListener",
                      std::make_shared<AndroidCallbackHandler>(&BannerController::HandleAdEvent));
    banner.CallStatic("ShowBanner", Identifier(), LocalHostAssetUrl(), content);
}

void Banner::Hide() {
    // A handler may drop the last reference to this ad.
    const auto keep = weak_from_this().lock();
    Log::Info("[CP] Hide banner");
    platform::android::JavaClass(platform::android::WebViewBannerClass).CallStatic("HideBanner");
    Hidden().Raise();
}

void Banner::Destroy() {
    // Only marks the ad and asks Java to unload; the controller drops its entry when the
    // "unloaded" event arrives.
    MarkDestroyed();
    platform::android::JavaClass(platform::android::WebViewBannerClass).CallStatic("UnloadBanner");
}

void BannerController::Initialize() {
    WebViewAdController::Initialize();
    (void)GetSupportedBannerSize();
}

glm::vec2 BannerController::GetSupportedBannerSize() {
    glm::vec2& size = EngineState<BannerSizeState>().supportedBannerSize;
    // A squared length below 1e-10 counts as not set, so a size of 0 by 0 turns into 320 by 50 on
    // the next read and is stored that way.
    if (size.x * size.x + size.y * size.y < 1e-10f) size = {320.0f, 50.0f};
    return size;
}

void BannerController::SetSupportedBannerSize(glm::vec2 size) {
    EngineState<BannerSizeState>().supportedBannerSize = size;
}

void BannerController::HandleAdEvent(const std::string& adId, const std::string& eventId,
                                     const std::string& data) {
    BannerController* controller = Active();
    if (!controller) {
        Log::Error("[CP] Banner event received, but the controller is not set!");
        return;
    }
    if (eventId == "click") {
        if (const auto banner = controller->Find(adId)) banner->Click();
    } else if (eventId == "hidden") {
        // Banner::Hide raises Hidden itself, so raising it here too would notify subscribers twice
        // for one hide.
        Log::Info("[CP] Banner hidden.");
    } else if (eventId == "override") {
        Log::Warning("[CP] You've shown another banner w/o properly destroying previous banner.");
        if (const auto banner = controller->Find(adId)) banner->MarkDestroyed();
    } else if (eventId == "unloaded") {
        controller->Remove(adId);
    } else if (eventId == "shown") {
        // The lookup can find nothing, in which case the result of the show is dropped.
        if (const auto banner = controller->Find(adId))
            banner->OnBannerExecuted(ParseEventFlag(data));
    } else {
        Log::Error("[CP] Unrecognized ad event " + eventId + " for banner with id " + adId +
                   " and data: " + data);
    }
}

}  // namespace tessary
