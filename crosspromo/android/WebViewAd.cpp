/*
 * Carries a house ad from its show call to its click and impression reports. A show hands the
 * identifier, host page and display content to a Java class; Android's answer arrives in
 * OnAdExecuted, which counts the impression and tells the handlers. Clicks and impressions reach
 * the cross-promotion service through a link resolved at each use, as the service may be gone by
 * then. The ad must be owned by a shared_ptr, because its coroutines take a reference to
 * themselves.
 */
#include "crosspromo/android/WebViewAd.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "crosspromo/CrossPromoService.h"
#include "crosspromo/android/AndroidCallbackHandler.h"
#include "framework/logging/Log.h"
#include "framework/services/Exceptions.h"
#include "framework/threading/ExceptionText.h"
#include "platform/android/JavaObject.h"

namespace tessary {

WebViewAd::WebViewAd(AdUnit unit, CrossPromoServiceLink service, Creation creation)
    : unit_(unit), service_(std::move(service)), creation_(std::move(creation)) {}

void WebViewAd::Click() {
    Forget(ClickAsync());
}

Task<> WebViewAd::ClickAsync() {
    // Held in the coroutine frame, this reference keeps the members used after the await alive
    // even if the controller drops the ad meanwhile.
    const std::shared_ptr<WebViewAd> self = shared_from_this();
    try {
        CrossPromoService* service = CrossPromoService::Resolve(service_);
        // Caught below like a failed dispatch: the error is logged and Clicked does not run.
        if (!service) throw std::logic_error("The cross-promotion service is no longer available.");
        co_await service->ExecuteClickAsync(unit_, creation_.info);
        clicked_.Raise();
    } catch (...) {
        Log::ErrorFormat("[CP] Exception during click.\n{0}",
                         ExceptionText(std::current_exception()));
    }
}

void WebViewAd::Impress() {
    if (impressionTracked_) return;
    // Set before the dispatch, so a nested call made while the service runs cannot count the
    // impression twice.
    impressionTracked_ = true;
    if (CrossPromoService* service = CrossPromoService::Resolve(service_))
        service->ExecuteImpression(unit_, creation_.info);
}

void WebViewAd::OnAdExecuted(bool success) {
    // A handler may drop the last reference to this ad.
    const auto keep = weak_from_this().lock();
    if (success) {
        // Counted first, so Shown handlers already find ImpressionTracked() true.
        Impress();
        shown_.Raise();
    } else {
        showFailed_.Raise();
    }
}

std::string WebViewAd::DisplayContent() const {
    nlohmann::json content = nlohmann::json::object();
    content[AssetPathKey] = creation_.localContentAssetUrl;
    // dump() escapes quotes and backslashes in the path, and throws if the path is not valid
    // UTF-8.
    return content.dump();
}

Task<> WebViewAd::ShowFullScreenAsync(const char* javaClass, const char* showMethod,
                                      const char* logText,
                                      void (*handler)(const std::string&, const std::string&,
                                                      const std::string&)) {
    const std::shared_ptr<WebViewAd> self = shared_from_this();
    // Checked before anything is logged or sent to Java, so a destroyed ad never reaches the
    // screen through here.
    if (!CanBeUsed()) co_return;
    const std::string content = DisplayContent();
    Log::Info(ShowLogLine(logText, content));
    const platform::android::JavaClass cls(javaClass);
    cls.CallStatic(showMethod, Identifier(), LocalHostAssetUrl(), content);
    // The handler is a bare function pointer and holds no reference to this ad; events find it
    // again by the identifier passed above.
    cls.CallStatic("SetAdEventListener", std::make_shared<AndroidCallbackHandler>(handler));
}

bool WebViewAd::CanBeUsed() const {
    if (!isDestroyed_) return true;
    // The raise is conditional and may return, so the false below is what stops the caller in that
    // case.
    Exceptions::Throw(std::logic_error(DisposedMessage));
    return false;
}

std::string WebViewAd::ShowLogLine(const char* text, const std::string& content) const {
    return std::string(text) + creation_.identifier + ".\nHost asset " +
           creation_.localHostAssetUrl + "\nContents:" + content;
}

}  // namespace tessary
