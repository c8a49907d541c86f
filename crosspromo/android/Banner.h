#pragma once
// A house banner shown by the Android web view at the bottom of the screen. Hiding keeps it
// usable; it is destroyed by Destroy() or by another banner shown over it.
#include "crosspromo/android/WebViewAd.h"

namespace tessary {

class Banner final : public WebViewAd {
  public:
    Banner(CrossPromoServiceLink service, Creation creation)
        : WebViewAd(AdUnit::Banner, std::move(service), std::move(creation)) {}

    void Show() override;
    void Hide() override;
    void Destroy() override;

    void OnBannerExecuted(bool success) { OnAdExecuted(success); }
};

}  // namespace tessary
