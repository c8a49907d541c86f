/*
 * Answers rewarded video requests from the provider or from house ads and turns the outcome of
 * either into the same OnVideo handlers. ShowRewarded tries a periodic house ad, then the
 * provider, then a house ad as fallback, and reports a failure if all of them are out. For house
 * ads the outcome is worked out here: OnCpHidden asks HouseAds whether the reward was granted.
 * After each house ad, shown or failed, the next one is loaded straight away.
 */
#include "sdk/mechanisms/RewardedMechanism.h"

#include "framework/services/Core.h"
#include "sdk/ads/IAdsProvider.h"

namespace ravelin {

using tessary::Core;

// Call once, since a repeated call would replace willDeinitialize_ and lose the token of the
// earlier subscription.
void RewardedMechanism::Initialize() {
    ConnectRemoteConfig();
    willDeinitialize_ = Core::WillDeinitialize().Add([this] { DeinitializeCrossPromo(); });
}

void RewardedMechanism::ConnectRemoteConfig() {
    if (!remoteLoaded_)
        remoteLoaded_ = FollowRemoteConfig(
            [this](const tessary::RemoteConfigMap& map) { GetConfiguration(map); });
}

// The provider and the framework services are not owned here, and their lists hold handlers that
// capture this, so the subscriptions have to end with the component.
void RewardedMechanism::OnDestroy() {
    DestroyCpRewarded();
    if (auto* remote = Core::GetService<tessary::IFirebaseRemoteConfigService>())
        remote->RemoteConfigLoadingSucceeded().Remove(remoteLoaded_);
    Core::WillDeinitialize().Remove(willDeinitialize_);
    if (adsProvider) {
        adsProvider->VideoCachedSuccessfulEvent.Remove(cached_);
        adsProvider->VideoDisplayEvent.Remove(display_);
        adsProvider->VideoSuccessEvent.Remove(success_);
        adsProvider->VideoFailEvent.Remove(fail_);
        adsProvider->VideoCanceledEvent.Remove(canceled_);
        adsProvider->VideoClickEvent.Remove(click_);
    }
}

void RewardedMechanism::SetAdsProvider(IAdsProvider* provider) {
    // Keeping the first provider also keeps the six tokens matched to the lists OnDestroy removes
    // them from.
    if (adsProvider || !provider) return;
    adsProvider = provider;
    cached_ = provider->VideoCachedSuccessfulEvent.Add([this] { OnVideoCachedSuccessfulEvent(); });
    display_ = provider->VideoDisplayEvent.Add(
        [this](const std::string& placement) { OnVideoDisplayEvent(placement); });
    success_ = provider->VideoSuccessEvent.Add([this] { OnVideoSuccessEvent(); });
    fail_ = provider->VideoFailEvent.Add(
        [this](const std::string& placement) { OnVideoFailEvent(placement); });
    canceled_ = provider->VideoCanceledEvent.Add([this] { OnVideoCanceledEvent(); });
    click_ = provider->VideoClickEvent.Add([this] { OnVideoClickEvent(); });
}

void RewardedMechanism::GetConfiguration(const tessary::RemoteConfigMap&) {
    const HouseAdSettings settings =
        ReadHouseAdSettings(PossibleFirstKey, IntervalKey, MaxNumberKey);
    if (settings.possibleFirst) firstNonCPFired = true;
    if (settings.interval) {
        cpRewardedInterval = *settings.interval;
        // Loads ahead only for a readable, positive interval, and only once firstNonCPFired is set
        // by the setting or by an earlier provider video.
        if (settings.intervalParsed && cpRewardedInterval > 0 && !cpRewarded && firstNonCPFired)
            LoadCpRewarded();
    }
    if (settings.maxNumber) cpRewardedMaxNumber = *settings.maxNumber;
}

bool RewardedMechanism::IsCpRewardedAllowed() const {
    // With a maximum of 3, shows are allowed while the counter is 0, 1 or 2; a negative maximum
    // removes the limit.
    return cpRewardedMaxNumber < 0 || cpRewardedCounter < cpRewardedMaxNumber;
}

bool RewardedMechanism::IsCpRewardedReady() {
    if (!cpRewarded) LoadCpRewarded();
    return static_cast<bool>(cpRewarded);
}

void RewardedMechanism::LoadCpRewarded() {
    if (cpRewardedInterval < 0) return;
    // Only a house rewarded ad can tell whether it granted its reward.
    cpRewarded.Load(
        tessary::AdUnit::Rewarded,
        {[this] { OnVideoClickEvent(); }, [this] { OnVideoDisplayEvent(lastPlacement); },
         [this] { OnCpHidden(); }, [this] { OnCpShowFailed(); }},
        [](const tessary::IAd& ad) { return HouseAds::RewardGranted(ad).has_value(); });
}

void RewardedMechanism::DestroyCpRewarded() {
    cpRewarded.Destroy();
}

bool RewardedMechanism::IsRewardedShowed() const {
    return adsProvider && adsProvider->IsVideoShowed();
}

// Returns false with both counters untouched when no house ad is loaded or the cap is reached, so
// the caller can move on to another source. On success the counters change before Show, so an ad
// that fails afterwards still counts.
bool RewardedMechanism::TryShowCpRewarded() {
    if (!cpRewarded) LoadCpRewarded();
    if (!cpRewarded || !IsCpRewardedAllowed()) return false;
    normalAdsCounter = 0;
    ++cpRewardedCounter;
    cpRewarded.Get()->Show();
    return true;
}

void RewardedMechanism::ShowRewarded(std::string_view placement) {
    // Kept because the house ad's events carry no placement; the display and failure handlers take
    // it from here.
    lastPlacement = std::string(placement);
    // With interval 4, three provider videos bring the counter to 3 and the fourth request tries a
    // house ad; with 1 every request tries a house ad first. When that attempt fails, the provider
    // is asked as usual.
    if (cpRewardedInterval > 0 && normalAdsCounter + 1 >= cpRewardedInterval && TryShowCpRewarded())
        return;
    if (adsProvider && adsProvider->IsVideoAvailable(placement)) {
        firstNonCPFired = true;
        ++normalAdsCounter;
        adsProvider->ShowVideo(placement);
        return;
    }
    // Reached only when the provider has no video. Interval 0 still permits this fallback, while a
    // negative one rules it out.
    if (cpRewardedInterval >= 0 && TryShowCpRewarded()) return;
    // Delayed to the end of the frame, so the failure does not arrive while the caller is still
    // inside ShowRewarded.
    StartRoutine(AtEndOfFrame([this] { OnVideoFailEvent(lastPlacement); }));
}

// With withCP false only a house ad that is already loaded counts; with true, one may be loaded by
// the question itself. Before firstNonCPFired is set, only the provider's answer matters.
bool RewardedMechanism::IsRewardedReady(std::string_view placement, bool withCP) {
    if (adsProvider && adsProvider->IsVideoAvailable(placement)) return true;
    if (!firstNonCPFired) return false;
    if (withCP && !cpRewarded) LoadCpRewarded();
    return static_cast<bool>(cpRewarded);
}

engine::Routine RewardedMechanism::AtEndOfFrame(std::function<void()> action) {
    co_await engine::EndOfFrame{};
    action();
}

void RewardedMechanism::OnCpHidden() {
    StartRoutine(AtEndOfFrame([this] {
        // The reward has to be read before DestroyCpRewarded, which forgets the ad. If the ad is
        // already gone by the end of the frame, for example through DeinitializeCrossPromo, the
        // result counts as canceled.
        const bool granted =
            cpRewarded && HouseAds::RewardGranted(*cpRewarded.Get()).value_or(false);
        if (granted)
            OnVideoSuccessEvent();
        else
            OnVideoCanceledEvent();
        DestroyCpRewarded();
        // Has the next house ad ready for IsRewardedReady calls that do not load one themselves.
        LoadCpRewarded();
    }));
}

void RewardedMechanism::OnCpShowFailed() {
    // Runs after the ad's ShowFailed event has finished, because the ad is destroyed here and must
    // not disappear during its own callback.
    StartRoutine(AtEndOfFrame([this] {
        OnVideoFailEvent(lastPlacement);
        DestroyCpRewarded();
        LoadCpRewarded();
    }));
}

}  // namespace ravelin
