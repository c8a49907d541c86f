#pragma once
// A full-screen rewarded house ad shown by the Android web view; its hide tells whether the
// reward was earned, and destroys it.
#include "crosspromo/android/WebViewAd.h"

namespace tessary {

class Rewarded final : public WebViewAd {
  public:
    Rewarded(CrossPromoServiceLink service, Creation creation)
        : WebViewAd(AdUnit::Rewarded, std::move(service), std::move(creation)) {}

    // Runs ShowAsync unobserved: its errors surface as unobserved task failures.
    void Show() override;
    Task<> ShowAsync();
    // HideWithResult(false).
    void Hide() override { HideWithResult(false); }
    // Marks the ad destroyed, stores the reward flag, runs HiddenWithResult, then Hidden.
    void HideWithResult(bool grantReward);
    void Destroy() override { MarkDestroyed(); }

    [[nodiscard]] bool GrantReward() const noexcept { return grantReward_; }
    [[nodiscard]] engine::CallbackList<bool>& HiddenWithResult() { return hiddenWithResult_; }

  private:
    bool grantReward_ = false;
    engine::CallbackList<bool> hiddenWithResult_;
};

}  // namespace tessary
