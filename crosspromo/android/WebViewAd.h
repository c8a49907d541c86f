#pragma once
// What the three web-view house ads (banner, interstitial, rewarded) share: the identifier the
// Android side knows them by, the local files of their creation, its displayed info, the
// disposed and impression flags, click and impression dispatch through the service, and the
// handling of the "shown" answer.
#include <memory>
#include <string>

#include "crosspromo/AdUnit.h"
#include "crosspromo/CrossPromoServiceLink.h"
#include "crosspromo/DisplayedAdInfo.h"
#include "crosspromo/IAd.h"
#include "framework/threading/Task.h"

namespace tessary {

class WebViewAd : public IAd, public std::enable_shared_from_this<WebViewAd> {
  public:
    static constexpr const char* DisposedMessage =
        "This ad is disposed and should no longer be used. Request new ad through the service.";
    // The member of the display content that names the creative file.
    static constexpr const char* AssetPathKey = "$asset_path_0$";

    struct Creation {
        std::string identifier;
        std::string localHostAssetUrl;
        std::string localContentAssetUrl;
        DisplayedAdInfo info;
    };

    WebViewAd(AdUnit unit, CrossPromoServiceLink service, Creation creation);

    [[nodiscard]] engine::CallbackList<>& Shown() override { return shown_; }
    [[nodiscard]] engine::CallbackList<>& Hidden() override { return hidden_; }
    [[nodiscard]] engine::CallbackList<>& ShowFailed() override { return showFailed_; }
    [[nodiscard]] engine::CallbackList<>& Clicked() override { return clicked_; }

    // Runs ClickAsync unobserved.
    void Click() override;
    // Dispatches the click through the service, then runs Clicked; errors are logged.
    Task<> ClickAsync();
    // The first call counts the impression; later calls do nothing.
    void Impress() override;

    // The Android side's answer to a show: success runs Impress() then Shown, failure ShowFailed.
    void OnAdExecuted(bool success);

    [[nodiscard]] const std::string& Identifier() const noexcept { return creation_.identifier; }
    [[nodiscard]] const std::string& LocalHostAssetUrl() const noexcept {
        return creation_.localHostAssetUrl;
    }
    [[nodiscard]] const std::string& LocalContentAssetUrl() const noexcept {
        return creation_.localContentAssetUrl;
    }
    [[nodiscard]] const DisplayedAdInfo& CurrentlyDisplayedAdInfo() const noexcept {
        return creation_.info;
    }
    [[nodiscard]] bool IsDestroyed() const noexcept { return isDestroyed_; }
    [[nodiscard]] bool ImpressionTracked() const noexcept { return impressionTracked_; }
    void MarkDestroyed() noexcept { isDestroyed_ = true; }

    // The JSON text handed to the web view: {"$asset_path_0$": <local content path>}.
    [[nodiscard]] std::string DisplayContent() const;

  protected:
    // The show of the full-screen units: when usable, logs "<logText><id>...", calls the Java
    // class's `showMethod` with identifier, host page and display content, then registers
    // `handler` as the listener.
    Task<> ShowFullScreenAsync(const char* javaClass, const char* showMethod, const char* logText,
                               void (*handler)(const std::string&, const std::string&,
                                               const std::string&));
    // Not destroyed; a destroyed ad reports the disposed error (conditional raise) and is
    // unusable.
    [[nodiscard]] bool CanBeUsed() const;
    // "<text> with id <identifier>.\nHost asset <host>\nContents:<content>"
    [[nodiscard]] std::string ShowLogLine(const char* text, const std::string& content) const;

  private:
    AdUnit unit_;
    CrossPromoServiceLink service_;
    Creation creation_;
    bool isDestroyed_ = false;
    bool impressionTracked_ = false;
    engine::CallbackList<> shown_;
    engine::CallbackList<> hidden_;
    engine::CallbackList<> showFailed_;
    engine::CallbackList<> clicked_;
};

}  // namespace tessary
