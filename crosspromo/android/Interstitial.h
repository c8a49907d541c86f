#pragma once
// A full-screen house interstitial shown by the Android web view; hiding destroys it.
#include "crosspromo/android/WebViewAd.h"

namespace tessary {

class Interstitial final : public WebViewAd {
  public:
    Interstitial(CrossPromoServiceLink service, Creation creation)
        : WebViewAd(AdUnit::Interstitial, std::move(service), std::move(creation)) {}

    // Runs ShowAsync unobserved: its errors surface as unobserved task failures.
    void Show() override;
    Task<> ShowAsync();
    // Runs Hidden, then marks the ad destroyed.
    void Hide() override;
    void Destroy() override { MarkDestroyed(); }
};

}  // namespace tessary
