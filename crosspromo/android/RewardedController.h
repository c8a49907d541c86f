#pragma once
// The controller of rewarded house ads: the ads it handed out until they are hidden, and the
// routing of rewarded events.
#include <string>

#include "crosspromo/android/Rewarded.h"
#include "crosspromo/android/WebViewAdController.h"

namespace tessary {

class RewardedController final : public WebViewAdController<RewardedController, Rewarded> {
  public:
    using WebViewAdController::WebViewAdController;

    [[nodiscard]] AdUnit SupportedAdUnit() const override { return AdUnit::Rewarded; }

    static void HandleAdEvent(const std::string& adId, const std::string& eventId,
                              const std::string& data);
};

}  // namespace tessary
