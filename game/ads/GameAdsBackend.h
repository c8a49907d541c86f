#pragma once
// What answers the game's ad requests behind ZoofoldManager::Ads. The default answers every
// request at once as unavailable, through the same callbacks as a finished ad: a rewarded video
// as not watched, an interstitial as completed.
#include <functional>
#include <string>

namespace zoofold {

class IGameAdsBackend {
  public:
    virtual ~IGameAdsBackend() = default;
    // Shows an interstitial; `onComplete` (may be empty) runs when it ends or could not show.
    virtual void ShowInterstitial(const std::string& variant, std::function<void()> onComplete) = 0;
    // Shows a rewarded video; `outcome` (may be empty) gets true when it was watched.
    virtual void ShowRewarded(const std::string& variant, std::function<void(bool)> outcome) = 0;
};

class NoAdsBackend final : public IGameAdsBackend {
  public:
    void ShowInterstitial(const std::string& variant, std::function<void()> onComplete) override;
    void ShowRewarded(const std::string& variant, std::function<void(bool)> outcome) override;
};

}  // namespace zoofold
