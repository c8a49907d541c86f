/*
 * Decides whether an ad may be shown, asks the SDK for it and hands the outcome back to the
 * caller. A show call first makes sure that Ravelin's events are subscribed, stores the caller's
 * callback, then checks the gate; a refusal is answered at once, otherwise a later event empties
 * the callback slot. The interstitial gate combines remote switches, stored preferences and a
 * request count, which the events reset. State is looked up through the current engine on each
 * use, so the event handlers capture none of it.
 */
#include "game/ads/AdManager.h"

#include <algorithm>
#include <utility>

#include "engine/core/Engine.h"
#include "framework/util/Culture.h"
#include "framework/util/TextUtility.h"
#include "game/ads/RemoteConfigManager.h"
#include "game/ads/SDKManager.h"
#include "game/scheduler/CInvoker.h"
#include "sdk/Ravelin.h"

namespace zoofold {

namespace {

using ravelin::Ravelin;

struct AdManagerState {
    std::map<std::string, bool> isPlacementShown;
    int interstitialCount = 0;
    bool resetInterstitialInterval = false;
    bool resetInterstitialQueue = false;
    bool banerIsActive = false;
    std::function<void()> videoStartedCallback;
    std::function<void(bool)> videoCallback;
    std::function<void()> interstitialCallback;
    std::vector<std::shared_ptr<RVFetch>> activeRvFetches;
    std::shared_ptr<IAdsSdk> sdk = std::make_shared<RavelinAdsSdk>();
    bool eventsSet = false;
};

AdManagerState& State() {
    return engine::Engine::Get().State<AdManagerState>();
}

engine::Engine& E() {
    return engine::Engine::Get();
}

// Lower case in the invariant culture, as variants are sent and looked up.
std::string Lower(std::string_view text) {
    const tessary::Culture invariant = tessary::Culture::Invariant();
    return tessary::TextUtility::ToLower(text, &invariant);
}

bool RemoteBool(std::string_view key, bool defaultValue) {
    return RemoteConfigManager::GetParameter(key, defaultValue).value;
}

int RemoteInt(std::string_view key, int defaultValue) {
    return RemoteConfigManager::GetParameter(key, defaultValue).value;
}

// Takes the pending callback out before calling it, so that it may make a new request.
template <class F, class... A>
void Finish(F& pending, A... args) {
    // The slot is left empty, so a second outcome for the same request, or a request made without
    // a callback, calls nothing.
    if (auto callback = std::exchange(pending, nullptr)) callback(args...);
}

}  // namespace

std::map<std::string, bool>& AdManager::isPlacementShown() {
    return State().isPlacementShown;
}
int& AdManager::interstitialCount() {
    return State().interstitialCount;
}
bool& AdManager::resetInterstitialInterval() {
    return State().resetInterstitialInterval;
}
bool& AdManager::resetInterstitialQueue() {
    return State().resetInterstitialQueue;
}
bool& AdManager::banerIsActive() {
    return State().banerIsActive;
}
std::vector<std::shared_ptr<RVFetch>>& AdManager::activeRvFetches() {
    return State().activeRvFetches;
}

int AdManager::timeFromLastInterstitial() {
    // Kept in the preferences, unlike the request count. With nothing stored it reads 0, so the
    // gate's time condition starts with a full wait.
    return static_cast<int>(E().Prefs().GetInt(TimeSinceLastInterstitialKey, 0));
}
void AdManager::SetTimeFromLastInterstitial(int seconds) {
    E().Prefs().SetInt(TimeSinceLastInterstitialKey, seconds);
}
bool AdManager::adsDisabled() {
    return E().Prefs().GetInt(AdsDisabledKey, 0) == 1;
}
void AdManager::SetAdsDisabled(bool disabled) {
    E().Prefs().SetInt(AdsDisabledKey, disabled ? 1 : 0);
}

void AdManager::SetSdk(std::shared_ptr<IAdsSdk> sdk) {
    // Null becomes a new Ravelin adapter, so the pointer is never empty and Sdk() can dereference
    // it unchecked.
    State().sdk = sdk ? std::move(sdk) : std::make_shared<RavelinAdsSdk>();
}
IAdsSdk& AdManager::Sdk() {
    return *State().sdk;
}

void AdManager::SetupPMEvents() {
    AdManagerState& state = State();
    // Both show methods call this every time; without the flag each call would add another set of
    // handlers.
    if (state.eventsSet) return;
    state.eventsSet = true;
    Ravelin::VideoSuccessEvent().Add([] {
        // The reset comes before the callback: an interstitial requested inside the callback then
        // counts as request 1 instead of being wiped afterwards.
        if (resetInterstitialInterval()) ResetInterstitialTracking(resetInterstitialQueue());
        Finish(State().videoCallback, true);
    });
    Ravelin::VideoCancelEvent().Add([] { Finish(State().videoCallback, false); });
    Ravelin::VideoFailEvent().Add([] { Finish(State().videoCallback, false); });
    Ravelin::VideoDisplayEvent().Add([] { Finish(State().videoStartedCallback); });
    Ravelin::InterstitialCloseEvent().Add([] {
        // Only a close restarts both the timer and the count. A failure leaves them as they are,
        // so the next request need not wait a whole interval again.
        ResetInterstitialTracking(true);
        Finish(State().interstitialCallback);
    });
    Ravelin::InterstitialFailEvent().Add([] { Finish(State().interstitialCallback); });
}

void AdManager::Init() {
    SetRemoteParameters();
}

void AdManager::SetRemoteParameters() {
    const RemoteParameter<bool> reset =
        RemoteConfigManager::GetParameter("RESET_INTERSTITIAL_INTERVAL", false);
    const RemoteParameter<bool> queue =
        RemoteConfigManager::GetParameter("RV_RESET_INT_QUEUE", false);
    // Stored on each pass, found or not; the pass a second later overwrites both.
    resetInterstitialInterval() = reset.value;
    resetInterstitialQueue() = queue.value;
    if (!reset.found || !queue.found) CInvoker::InvokeDelayed([] { SetRemoteParameters(); }, 1.0);
}

void AdManager::ShowBanner() {
    // A refusal returns before the flag is set, so a later call can still request the banner once
    // the switches allow it.
    if (SDKManager::reviewMode() || banerIsActive() || !RemoteBool("BANNERS_ACTIVE", true) ||
        adsDisabled())
        return;
    banerIsActive() = true;
    Sdk().ShowBanner();
}

void AdManager::HideBanner() {
    // The flag stays true, and that is what stops ShowBanner from requesting the banner again.
    if (banerIsActive()) Sdk().HideBanner();
}

void AdManager::ShowInterstitial(std::string_view variant, bool /*showCountdown*/,
                                 std::function<void()> callback) {
    SetupPMEvents();  // an outcome must reach the callback even without the SDK glue
    AdManagerState& state = State();
    // Counted before the gate is asked, so the current request is included and refused ones add up
    // too. With a frequency of 1, the first request after a reset already meets the count
    // condition.
    ++state.interstitialCount;
    // Stored before the SDK is called, so an outcome raised during the call finds it. There is one
    // slot: a new request replaces a callback still pending.
    state.interstitialCallback = std::move(callback);
    if (IsInterstitialAvailable(variant)) {
        E().Log().Info("Interstitial Show");
        Sdk().ShowInterstitial(variant);
        return;
    }
    E().Log().Info("ads: no interstitial for \"" + std::string(variant) + "\"");
    Finish(state.interstitialCallback);
}

bool AdManager::IsInterstitialAvailable(std::string_view variant) {
    // Only the switch's key is in lower case: variant "Shop" reads "interstitials_disabled_shop",
    // while the SDK is asked about "Shop".
    if (SDKManager::reviewMode() || !RemoteBool("INTERSTITIALS_ACTIVE", true) ||
        RemoteBool("interstitials_disabled_" + Lower(variant), false) || adsDisabled())
        return false;
    const int dependency = RemoteInt("INTERSTITIAL_AD_INTERVAL_DEPENDENCY", 1);
    const int elapsed = timeFromLastInterstitial();
    const int count = interstitialCount();
    // With dependency 1, time and count must both be reached: by default 60 seconds and 1 request,
    // so 59 seconds refuses whatever the count.
    if (dependency == 1) {
        if (elapsed < RemoteInt("INTERSTITIAL_AD_TIME_INTERVAL", 60)) return false;
        if (count < RemoteInt("INTERSTITIAL_AD_FREQUENCY_INTERVAL", 1)) return false;
        return Sdk().IsInterstitialReady(variant);
    }
    // With other values either condition is enough. By default, at 100 seconds the first request
    // is refused (100 < 3600, 1 < 2) and the second passes on its count, provided that the SDK is
    // ready.
    if (elapsed >= RemoteInt("INTERSTITIAL_AD_TIME_INTERVAL", 3600))
        return Sdk().IsInterstitialReady(variant);
    if (count >= RemoteInt("INTERSTITIAL_AD_FREQUENCY_INTERVAL", 2))
        return Sdk().IsInterstitialReady(variant);
    return false;
}

void AdManager::ResetInterstitialTracking(bool resetTime) {
    E().Log().Info(std::string("Resetting Interstitial, time too? ") +
                   (resetTime ? "True" : "False"));
    // Without the time reset the stored seconds stay, so the time condition may already be met and
    // only the count starts over.
    if (resetTime) SetTimeFromLastInterstitial(0);
    interstitialCount() = 0;
}

void AdManager::ShowRewarded(std::string_view variant, std::function<void(bool)> callback,
                             std::string_view suffix, std::function<void()> videoStartCallback) {
    SetupPMEvents();
    AdManagerState& state = State();
    state.videoStartedCallback = std::move(videoStartCallback);
    state.videoCallback = std::move(callback);
    if (IsRewardedAvailable(variant, "")) {
        Sdk().ShowRewarded(std::string(variant) + std::string(suffix));
        return;
    }
    E().Log().Info("ads: no rewarded video ready for \"" + std::string(variant) + "\"");
    // Answered now: a later notification of another video must not call them again.
    Finish(state.videoCallback, false);
    Finish(state.videoStartedCallback);
}

// Not a pure query: a video that is not ready may be reported as a no-fill, so how often this is
// called affects how many reports are sent.
bool AdManager::IsRewardedAvailable(std::string_view variant, std::string_view suffix) {
    if (SDKManager::reviewMode() || !RemoteBool("video_active", true) ||
        RemoteBool("rewarded_disabled_" + Lower(variant), false))
        return false;
    const bool ready = Sdk().IsRewardedReady(std::string(variant) + std::string(suffix), false);
    // With the check off, readiness is returned as it is and nothing is reported.
    if (!RemoteBool("check_no_fill", true)) return ready;
    if (RemoteBool("check_no_fill_once_per_variant", false)) {
        std::map<std::string, bool>& shown = isPlacementShown();
        const std::string key(variant);
        // A ready video clears the variant's mark, so the next no-fill is reported again. For the
        // answers not ready, not ready, ready, not ready, the first and the fourth are reported.
        if (ready) {
            shown.erase(key);
            return true;
        }
        // A variant seen for the first time is inserted as false here, and so goes on to the
        // report.
        if (shown[key]) return false;
        shown[key] = true;
    } else if (ready) {
        return true;
    }
    Sdk().TrackNoRewardedVideo(Lower(variant));
    return false;
}

void AdManager::FetchRV(engine::GameObject* owner, std::string adVariant,
                        std::function<void()> callback) {
    std::vector<std::shared_ptr<RVFetch>>& fetches = activeRvFetches();
    // Existence is tested first, so an entry whose owner is gone does not block a new object at
    // the same address.
    const bool polled = std::any_of(fetches.begin(), fetches.end(), [owner](const auto& f) {
        return f->owner.Exists() && f->owner.Raw() == owner;
    });
    if (polled) return;
    auto fetch =
        std::make_shared<RVFetch>(engine::Handle<engine::GameObject>(owner), std::move(adVariant));
    // Listed before the start, so that `remove` finds the entry even if the fetch ends at once.
    fetches.push_back(fetch);
    // The raw pointer is only compared, never dereferenced; a shared_ptr here could let the fetch
    // keep itself alive through its own callbacks.
    auto remove = [raw = fetch.get()] {
        std::erase_if(activeRvFetches(), [raw](const auto& f) { return f.get() == raw; });
    };
    fetch->StartFetch(
        [callback = std::move(callback), remove] {
            if (callback) callback();
            // Erasing may drop the last reference to the fetch, so it is left to the invoker
            // rather than done inside the fetch's own callback. Until it runs, another FetchRV for
            // the same living owner does nothing.
            CInvoker::InvokeDelayed(remove, 0.0);
        },
        remove);
}

}  // namespace zoofold
