#pragma once
// The controller of house banners: banners by identifier until Android reports them unloaded,
// the size creatives are chosen for, and the routing of banner events.
#include <string>

#include <glm/vec2.hpp>

#include "crosspromo/android/Banner.h"
#include "crosspromo/android/WebViewAdController.h"

namespace tessary {

class BannerController final : public WebViewAdController<BannerController, Banner> {
  public:
    using WebViewAdController::WebViewAdController;

    [[nodiscard]] AdUnit SupportedAdUnit() const override { return AdUnit::Banner; }
    // Also settles the supported banner size.
    void Initialize() override;

    // The banner size creatives are chosen for: 320 by 50 unless something set it.
    [[nodiscard]] static glm::vec2 GetSupportedBannerSize();
    static void SetSupportedBannerSize(glm::vec2 size);

    // An event of the Android side, routed to the active controller.
    static void HandleAdEvent(const std::string& adId, const std::string& eventId,
                              const std::string& data);
};

}  // namespace tessary
