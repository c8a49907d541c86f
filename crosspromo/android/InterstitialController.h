#pragma once
// The controller of house interstitials: the ads it handed out until they are hidden, and the
// routing of interstitial events.
#include <string>

#include "crosspromo/android/Interstitial.h"
#include "crosspromo/android/WebViewAdController.h"

namespace tessary {

class InterstitialController final
    : public WebViewAdController<InterstitialController, Interstitial> {
  public:
    using WebViewAdController::WebViewAdController;

    [[nodiscard]] AdUnit SupportedAdUnit() const override { return AdUnit::Interstitial; }

    static void HandleAdEvent(const std::string& adId, const std::string& eventId,
                              const std::string& data);
};

}  // namespace tessary
