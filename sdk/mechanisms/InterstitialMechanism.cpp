/*
 * Answers each interstitial request with a provider ad, a house ad or a failure event.
 * ShowInterstitial makes the choice from normalAdsCounter, the configured interval and the cap,
 * and both sources report through the same four events of this class. Provider events are passed
 * on from SetAdsProvider, while house ads come back through OnCpShown, OnCpHidden and
 * OnCpShowFailed. GetConfiguration refreshes the settings on every remote configuration load and
 * may fetch a house ad ahead of time.
 */
#include "sdk/mechanisms/InterstitialMechanism.h"

#include "framework/services/Core.h"
#include "sdk/Ravelin.h"
#include "sdk/ads/IAdsProvider.h"
#include "sdk/mechanisms/BannerMechanism.h"

namespace ravelin {

using tessary::Core;

// Meant to be called once: a second call would overwrite willDeinitialize_ and leave the first
// subscription without a token to remove it. ConnectRemoteConfig alone may be repeated.
void InterstitialMechanism::Initialize() {
    ConnectRemoteConfig();
    willDeinitialize_ = Core::WillDeinitialize().Add([this] { DeinitializeCrossPromo(); });
}

void InterstitialMechanism::ConnectRemoteConfig() {
    if (!remoteLoaded_)
        remoteLoaded_ = FollowRemoteConfig(
            [this](const tessary::RemoteConfigMap& map) { GetConfiguration(map); });
}

void InterstitialMechanism::OnDestroy() {
    DestroyCpInterstitial();
    if (auto* remote = Core::GetService<tessary::IFirebaseRemoteConfigService>())
        remote->RemoteConfigLoadingSucceeded().Remove(remoteLoaded_);
    Core::WillDeinitialize().Remove(willDeinitialize_);
    if (adsProvider) {
        adsProvider->EndOfAdEvent.Remove(providerEnd_);
        adsProvider->InterstitialDisplayEvent.Remove(providerDisplay_);
        adsProvider->InterstitialClickedEvent.Remove(providerClick_);
        adsProvider->AdFailEvent.Remove(providerFail_);
    }
}

void InterstitialMechanism::SetAdsProvider(IAdsProvider* provider) {
    if (adsProvider || !provider) return;
    adsProvider = provider;
    providerDisplay_ = provider->InterstitialDisplayEvent.Add(
        [this](const std::string& placement) { InterstitialDisplayEvent.Raise(placement); });
    providerEnd_ = provider->EndOfAdEvent.Add([this] {
        ShowBannerAgainIfHidden();
        InterstitialCloseEvent.Raise();
    });
    providerClick_ =
        provider->InterstitialClickedEvent.Add([this] { InterstitialClickEvent.Raise(); });
    providerFail_ = provider->AdFailEvent.Add([this] { InterstitialFailEvent.Raise(); });
}

void InterstitialMechanism::GetConfiguration(const tessary::RemoteConfigMap&) {
    const HouseAdSettings settings =
        ReadHouseAdSettings(PossibleFirstKey, IntervalKey, MaxNumberKey);
    // Only ever switches the flag on; a later configuration without "TRUE" does not take it back.
    if (settings.possibleFirst) firstNonCPFired = true;
    if (settings.interval) {
        // Stored before loading, because LoadCpInterstitial checks this member and does nothing
        // when it is negative.
        cpInterstitialInterval = *settings.interval;
        if (settings.intervalParsed && cpInterstitialInterval > 0 && !cpInterstitial &&
            firstNonCPFired)
            LoadCpInterstitial();
    }
    if (settings.maxNumber) cpInterstitialMaxNumber = *settings.maxNumber;
}

// A negative maximum means no cap, 0 allows none, and 2 allows a show while the counter is 0 or 1.
bool InterstitialMechanism::IsCpInterstitialAllowed() const {
    return cpInterstitialMaxNumber < 0 || cpInterstitialCounter < cpInterstitialMaxNumber;
}

bool InterstitialMechanism::IsCpInterstitialReady() {
    if (!cpInterstitial) LoadCpInterstitial();
    return static_cast<bool>(cpInterstitial);
}

void InterstitialMechanism::LoadCpInterstitial() {
    // A negative interval turns off loading; 0 still allows house ads as a fallback, only without
    // periodic turns.
    if (cpInterstitialInterval < 0) return;
    cpInterstitial.Load(tessary::AdUnit::Interstitial,
                        {[this] { InterstitialClickEvent.Raise(); }, [this] { OnCpShown(); },
                         [this] { OnCpHidden(); }, [this] { OnCpShowFailed(); }});
}

void InterstitialMechanism::DestroyCpInterstitial() {
    cpInterstitial.Destroy();
}

void InterstitialMechanism::StartCachingInterstitial() {
    if (adsProvider) adsProvider->StartCachingInterstitial();
}

void InterstitialMechanism::ShowInterstitial(std::string_view placement) {
    lastPlacement = std::string(placement);
    // With interval 3, two provider ads raise the counter to 2, and the third request finds 2 + 1
    // >= 3 and takes a house ad, which resets the counter. If no house ad can be shown, the
    // request falls through to the provider, and the next one tries a house ad again.
    if (cpInterstitialInterval > 0 && normalAdsCounter + 1 >= cpInterstitialInterval) {
        if (!cpInterstitial) LoadCpInterstitial();
        if (cpInterstitial && IsCpInterstitialAllowed()) {
            ShowCpInterstitial(true);
            return;
        }
    }
    if (adsProvider && adsProvider->IsInterstitialReady(placement)) {
        ++normalAdsCounter;
        adsProvider->ShowAdWithLocation(placement);
        return;
    }
    if (cpInterstitialInterval < 0) {
        ReportFailure();
        return;
    }
    if (!cpInterstitial) LoadCpInterstitial();
    if (!cpInterstitial || !IsCpInterstitialAllowed()) {
        ReportFailure();
        return;
    }
    ShowCpInterstitial(false);
}

// Needs a loaded ad. Counts the show before it happens, so an ad that then fails to show still
// uses up one of the allowed number and resets the periodic count.
void InterstitialMechanism::ShowCpInterstitial(bool periodic) {
    normalAdsCounter = 0;
    if (periodic) firstNonCPFired = true;
    ++cpInterstitialCounter;
    cpInterstitial.Get()->Show();
}

// Asking can load a house ad as a side effect, but only when the provider has none and
// firstNonCPFired is set.
bool InterstitialMechanism::IsInterstitialReady(std::string_view placement) {
    if (adsProvider && adsProvider->IsInterstitialReady(placement)) return true;
    if (!firstNonCPFired) return false;
    return IsCpInterstitialReady();
}

engine::Routine InterstitialMechanism::AtEndOfFrame(std::function<void()> action) {
    co_await engine::EndOfFrame{};
    action();
}

// Waits for the end of the frame, so listeners do not get the failure from inside the
// ShowInterstitial call.
void InterstitialMechanism::ReportFailure() {
    StartRoutine(AtEndOfFrame([this] { InterstitialFailEvent.Raise(); }));
}

void InterstitialMechanism::ShowBannerAgainIfHidden() {
    if (!showBannerAgain) return;
    showBannerAgain = false;
    Ravelin::ShowBanner();
}

void InterstitialMechanism::OnCpShown() {
    // The flag is set only if a banner was really up, so closing the ad does not bring up a banner
    // that was not there.
    if (BannerMechanism::BannerOnScreen()) {
        Ravelin::HideBanner();
        showBannerAgain = true;
    }
    InterstitialDisplayEvent.Raise(lastPlacement);
}

void InterstitialMechanism::OnCpHidden() {
    // Deferred so that the ad is not destroyed while it is still raising its own Hidden event. It
    // is gone before InterstitialCloseEvent, so a listener that requests the next ad at once does
    // not meet the used one.
    StartRoutine(AtEndOfFrame([this] {
        DestroyCpInterstitial();
        ShowBannerAgainIfHidden();
        InterstitialCloseEvent.Raise();
    }));
}

void InterstitialMechanism::OnCpShowFailed() {
    StartRoutine(AtEndOfFrame([this] {
        DestroyCpInterstitial();
        InterstitialFailEvent.Raise();
    }));
}

}  // namespace ravelin
