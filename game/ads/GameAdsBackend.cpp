/*
 * Logs each request and answers it before the call returns, so a caller's callback runs inside its
 * own request and a rewarded video never counts as watched.
 */
#include "game/ads/GameAdsBackend.h"

#include "engine/core/Engine.h"

namespace zoofold {

void NoAdsBackend::ShowInterstitial(const std::string& variant, std::function<void()> onComplete) {
    engine::Engine::Get().Log().Info("ads: no interstitial ready for \"" + variant + "\"");
    if (onComplete) onComplete();
}

void NoAdsBackend::ShowRewarded(const std::string& variant, std::function<void(bool)> outcome) {
    engine::Engine::Get().Log().Info("ads: no rewarded video ready for \"" + variant + "\"");
    if (outcome) outcome(false);
}

}  // namespace zoofold
