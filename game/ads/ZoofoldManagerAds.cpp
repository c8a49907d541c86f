/*
 * Records each ad request, then hands it to whichever backend the current engine holds. The named
 * video entry points go through ShowRV, which turns a backend's single true-or-false outcome into
 * separate watched and cancelled callbacks. The request list, the backend and the flag for a
 * custom one share one per-engine state.
 */
#include "game/ads/ZoofoldManagerAds.h"

#include "engine/core/Engine.h"

namespace zoofold {

namespace {

struct AdsFrontState {
    std::shared_ptr<IGameAdsBackend> backend = std::make_shared<NoAdsBackend>();
    bool customBackend = false;
    std::vector<AdRequest> requests;
};

AdsFrontState& State() {
    return engine::Engine::Get().State<AdsFrontState>();
}

// Called before the backend is asked, so requests that end without an ad are listed too.
void Record(AdKind kind, const std::string& variant) {
    engine::Engine& e = engine::Engine::Get();
    State().requests.push_back(AdRequest{kind, variant, e.GetTime().GameTime()});
    e.Log().Info(std::string("ads: ") +
                 (kind == AdKind::Interstitial ? "interstitial" : "rewarded") + " \"" + variant +
                 "\" requested");
}

}  // namespace

void ZoofoldManager::Ads::ShowInterstitial(const std::string& variant,
                                           std::function<void()> OnComplete) {
    Record(AdKind::Interstitial, variant);
    auto backend = State().backend;  // kept alive while it answers
    backend->ShowInterstitial(variant, std::move(OnComplete));
}

void ZoofoldManager::Ads::ShowRV(const std::string& variant, std::function<void()> OnWatched,
                                 std::function<void()> OnCancelled) {
    Record(AdKind::Rewarded, variant);
    auto backend = State().backend;
    // Only one of the two can run for an outcome; a video that was cancelled, failed or was not
    // ready arrives as false.
    backend->ShowRewarded(variant, [watched = std::move(OnWatched),
                                    cancelled = std::move(OnCancelled)](bool outcome) {
        if (outcome) {
            if (watched) watched();
        } else if (cancelled) {
            cancelled();
        }
    });
}

void ZoofoldManager::Ads::ShowLevelUpRV(std::function<void()> OnWatched,
                                        std::function<void()> OnCancelled) {
    ShowRV("level_up_unlock", std::move(OnWatched), std::move(OnCancelled));
}

void ZoofoldManager::Ads::ShowMenuUnlockRV(std::function<void()> OnWatched,
                                           std::function<void()> OnCancelled) {
    ShowRV("menu_unlock", std::move(OnWatched), std::move(OnCancelled));
}

void ZoofoldManager::Ads::EarnSkipPointsRV(std::function<void()> OnWatched,
                                           std::function<void()> OnCancelled) {
    ShowRV("earn_skips", std::move(OnWatched), std::move(OnCancelled));
}

void ZoofoldManager::Ads::SetBackend(std::shared_ptr<IGameAdsBackend> backend) {
    // Must be read before the next line moves the pointer, which leaves it null. Passing a
    // NoAdsBackend explicitly also counts as custom, so UsesDefaultBackend then gives false.
    State().customBackend = backend != nullptr;
    State().backend = backend ? std::move(backend) : std::make_shared<NoAdsBackend>();
}

bool ZoofoldManager::Ads::UsesDefaultBackend() {
    return !State().customBackend;
}

// This refers to the live list: a later request can reallocate it, so copy entries that must
// outlast one.
const std::vector<AdRequest>& ZoofoldManager::Ads::Requests() {
    return State().requests;
}

}  // namespace zoofold
