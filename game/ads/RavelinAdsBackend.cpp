/*
 * Bridges Ravelin's callback lists to the single callback given with each request. A request
 * stores its callback in the shared pending slots, then either answers it at once or shows the ad
 * and leaves the answer to the handlers registered in the constructor. Both ways end in Finish,
 * which empties the slot, so one request is answered at most once.
 */
#include "game/ads/RavelinAdsBackend.h"

#include <utility>

#include "engine/core/Engine.h"
#include "framework/util/Culture.h"
#include "framework/util/TextUtility.h"
#include "sdk/Ravelin.h"

namespace zoofold {

namespace {

using ravelin::Ravelin;

// Lower case in the invariant culture.
std::string Lower(std::string_view text) {
    const tessary::Culture invariant = tessary::Culture::Invariant();
    return tessary::TextUtility::ToLower(text, &invariant);
}

// Takes the waiting callback out before calling it, so a callback may make a new request.
template <class F, class... A>
void Finish(F& pending, A... args) {
    // A second outcome event for the same request finds the slot null and does nothing, as does a
    // request made without a callback.
    if (auto callback = std::exchange(pending, nullptr)) callback(args...);
}

}  // namespace

RavelinAdsBackend::RavelinAdsBackend() {
    // Handlers hold the slots weakly, so an event raised after this backend is gone finds nothing
    // to call.
    std::weak_ptr<Pending> weak = pending_;
    auto rewarded = [weak](bool watched) {
        if (auto p = weak.lock()) Finish(p->rewarded, watched);
    };
    auto interstitial = [weak] {
        if (auto p = weak.lock()) Finish(p->interstitial);
    };
    success_ = Ravelin::VideoSuccessEvent().Add([rewarded] { rewarded(true); });
    cancel_ = Ravelin::VideoCancelEvent().Add([rewarded] { rewarded(false); });
    fail_ = Ravelin::VideoFailEvent().Add([rewarded] { rewarded(false); });
    close_ = Ravelin::InterstitialCloseEvent().Add(interstitial);
    interstitialFail_ = Ravelin::InterstitialFailEvent().Add(interstitial);
}

RavelinAdsBackend::~RavelinAdsBackend() {
    // The lists belong to the engine, which may already be gone at process end.
    if (!engine::Engine::Current()) return;
    Ravelin::VideoSuccessEvent().Remove(success_);
    Ravelin::VideoCancelEvent().Remove(cancel_);
    Ravelin::VideoFailEvent().Remove(fail_);
    Ravelin::InterstitialCloseEvent().Remove(close_);
    Ravelin::InterstitialFailEvent().Remove(interstitialFail_);
}

void RavelinAdsBackend::ShowInterstitial(const std::string& variant,
                                         std::function<void()> onComplete) {
    // Stored before the show, so an outcome raised during that call already finds it; an
    // unanswered earlier callback is replaced without being run.
    pending_->interstitial = std::move(onComplete);
    if (!Ravelin::IsInterstitialReady(variant)) {
        engine::Engine::Get().Log().Info("ads: no interstitial ready for \"" + variant + "\"");
        Finish(pending_->interstitial);
        return;
    }
    engine::Engine::Get().Log().Info("Interstitial Show");
    Ravelin::ShowInterstitial(variant);
}

void RavelinAdsBackend::ShowRewarded(const std::string& variant,
                                     std::function<void(bool)> outcome) {
    pending_->rewarded = std::move(outcome);
    if (!Ravelin::IsRewardedReady(variant, false)) {
        engine::Engine::Get().Log().Info("ads: no rewarded video ready for \"" + variant + "\"");
        // Only this tracking call gets the lower-case variant; the log and the other Ravelin calls
        // keep the caller's spelling.
        Ravelin::TrackNoRewardedVideo(Lower(variant));
        Finish(pending_->rewarded, false);
        return;
    }
    Ravelin::ShowRewarded(variant);
}

}  // namespace zoofold
