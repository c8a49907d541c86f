#pragma once
// Answers the game's ad requests through Ravelin: an ad that is ready is shown and its outcome
// arrives from Ravelin's callback lists (a rewarded video's success, cancel or failure; an
// interstitial's close or failure); one that is not ready is answered at once, as unavailable.
// Only the latest request of each kind waits for its outcome.
#include <functional>
#include <memory>
#include <string>

#include "engine/events/CallbackList.h"
#include "game/ads/GameAdsBackend.h"

namespace zoofold {

class RavelinAdsBackend final : public IGameAdsBackend {
  public:
    RavelinAdsBackend();
    ~RavelinAdsBackend() override;
    RavelinAdsBackend(const RavelinAdsBackend&) = delete;
    RavelinAdsBackend& operator=(const RavelinAdsBackend&) = delete;

    void ShowInterstitial(const std::string& variant, std::function<void()> onComplete) override;
    void ShowRewarded(const std::string& variant, std::function<void(bool)> outcome) override;

  private:
    struct Pending {
        std::function<void()> interstitial;
        std::function<void(bool)> rewarded;
    };
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
    engine::CallbackToken success_, cancel_, fail_, close_, interstitialFail_;
};

}  // namespace zoofold
