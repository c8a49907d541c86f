/*
 * Fills the banner slot with either the provider's banner or a house ad and swaps them on a timer.
 * ShowBanner opens a slot: it clears the last one through HideBanner, rereads both settings and
 * picks the kind of banner from count and interval. OnUpdate ends a slot after refreshTimer
 * seconds through ReloadBanners, which hides and shows again. Around full-screen ads,
 * FullscreenAdShowed and AfterFullscreenAd do the same, and bannerShouldBeShowed remembers across
 * the gap that a banner is still wanted.
 */
#include "sdk/mechanisms/BannerMechanism.h"

#include "crosspromo/IAd.h"
#include "engine/core/Engine.h"
#include "framework/logging/Log.h"
#include "framework/util/CultureNumber.h"
#include "sdk/Ravelin.h"
#include "sdk/ads/IAdsProvider.h"
#include "sdk/mechanisms/HouseAds.h"

namespace ravelin {

namespace {

struct BannerMechanismState {
    engine::Handle<BannerMechanism> instance;
};

}  // namespace

BannerMechanism* BannerMechanism::Instance() {
    return engine::Engine::Get().State<BannerMechanismState>().instance.Get();
}

bool BannerMechanism::BannerOnScreen() {
    const BannerMechanism* mechanism = Instance();
    return mechanism && mechanism->bannerOnScreen;
}

void BannerMechanism::OnCreate() {
    GetEngine().State<BannerMechanismState>().instance = this;
    const auto after = [this] { AfterFullscreenAd(); };
    afterInterstitialClose_ = Ravelin::InterstitialCloseEvent().Add(after);
    afterInterstitialFail_ = Ravelin::InterstitialFailEvent().Add(after);
    afterVideoCancel_ = Ravelin::VideoCancelEvent().Add(after);
    afterVideoFail_ = Ravelin::VideoFailEvent().Add(after);
    afterVideoSuccess_ = Ravelin::VideoSuccessEvent().Add(after);
}

// The handlers capture this, while their lists belong to Ravelin and the provider, so each token
// is removed here; otherwise a later raise would call into a destroyed component.
void BannerMechanism::OnDestroy() {
    Ravelin::InterstitialCloseEvent().Remove(afterInterstitialClose_);
    Ravelin::InterstitialFailEvent().Remove(afterInterstitialFail_);
    Ravelin::VideoCancelEvent().Remove(afterVideoCancel_);
    Ravelin::VideoFailEvent().Remove(afterVideoFail_);
    Ravelin::VideoSuccessEvent().Remove(afterVideoSuccess_);
    if (adsProvider) adsProvider->BannerShowEvent.Remove(providerShown_);
    if (currentlyDisplayedCrossPromoBanner) {
        currentlyDisplayedCrossPromoBanner->Shown().Remove(houseShown_);
        currentlyDisplayedCrossPromoBanner->Destroy();
        currentlyDisplayedCrossPromoBanner.reset();
    }
}

float BannerMechanism::Now() const {
    return static_cast<float>(GetEngine().GetTime().RealtimeSinceStartup());
}

void BannerMechanism::SetAdsProvider(IAdsProvider* provider) {
    if (adsProvider || !provider) return;
    adsProvider = provider;
    providerShown_ = provider->BannerShowEvent.Add([this] { CatchBanner(); });
}

// A text that does not parse leaves the previous refreshTimer in place. Zero, whether parsed or
// still the starting value, becomes DefaultRefreshTime, because OnUpdate could otherwise reload on
// almost every frame.
void BannerMechanism::ReadRefreshTime() {
    const std::string text = Ravelin::GetParameter(RefreshTimeKey);
    if (text.empty()) {
        refreshTimer = DefaultRefreshTime;
        return;
    }
    const auto parsed = tessary::ParseCultureDouble(tessary::Culture::Current(), text);
    if (!parsed.Ok())
        tessary::Log::Warning("zelka banner time refresh parse error: " + parsed.error);
    else
        refreshTimer = static_cast<float>(parsed.value);
    if (refreshTimer == 0.0f) refreshTimer = DefaultRefreshTime;
}

void BannerMechanism::ReadInterval() {
    const std::string text = Ravelin::GetParameter(IntervalKey);
    if (text.empty()) {
        interval = 0;
        return;
    }
    const auto parsed = tessary::ParseInt32(text);
    if (!parsed.Ok()) tessary::Log::Warning("jes banner config parse error: " + parsed.error);
    interval = parsed.Ok() ? parsed.value : 0;
}

void BannerMechanism::ShowBanner() {
    const bool started = adsStarted ? adsStarted() : Ravelin::InitializationComplete();
    // A refused call changes no state, not even bannerShouldBeShowed.
    if (!started || bannerOnScreen || interstitialOnScreen) return;
    // Drops the old houseShown_ subscription, so a house banner that is reused does not raise
    // BannerShown twice. It also clears bannerShouldBeShowed, which is why the flag is set after
    // it.
    HideBanner(true);
    bannerShouldBeShowed = true;
    ReadRefreshTime();
    timerRunning = true;
    timer = Now();
    ReadInterval();

    // With interval 3, slots 0, 3 and 6 are house slots and the others go to the provider; with 1
    // every slot is a house slot. Testing interval >= 1 first keeps the modulo from dividing by
    // zero.
    if (interval >= 1 && count % interval == 0) {
        zelkaOnScreen = true;
        if (!currentlyDisplayedCrossPromoBanner)
            currentlyDisplayedCrossPromoBanner = HouseAds::GetAd(tessary::AdUnit::Banner);
        if (currentlyDisplayedCrossPromoBanner) {
            houseShown_ =
                currentlyDisplayedCrossPromoBanner->Shown().Add([this] { BannerShown.Raise(); });
            currentlyDisplayedCrossPromoBanner->Show();
        }
        if (adsProvider) adsProvider->HideBanner();
        bannerOnScreen = true;
        ++count;
        return;
    }
    if (adsProvider) {
        adsProvider->ShowBanner();
        bannerOnScreen = true;
        ++count;
        return;
    }
    // The flag keeps repeated calls from starting a second waiting routine.
    if (!bannerQueued) {
        bannerQueued = true;
        StartRoutine(WaitForProvider());
    }
}

engine::Routine BannerMechanism::WaitForProvider() {
    while (!adsProvider) co_await engine::WaitRealtime{1.0};
    adsProvider->ShowBanner();
    bannerQueued = false;
}

void BannerMechanism::HideBanner(bool userAction) {
    // Counts from the moment ShowBanner set timer, and has to run before zelkaOnScreen is cleared.
    // A second HideBanner in a row therefore adds nothing.
    if (zelkaOnScreen) zelkaBannerTime += Now() - timer;
    if (userAction) bannerShouldBeShowed = false;
    bannerOnScreen = false;
    zelkaOnScreen = false;
    timerRunning = false;
    if (currentlyDisplayedCrossPromoBanner) {
        currentlyDisplayedCrossPromoBanner->Shown().Remove(houseShown_);
        houseShown_ = {};
        // House time adds up over the slots that share one banner. With a refresh time of 20, a
        // banner hidden after 12 s is kept for reuse; after another 12 s the total of 24 destroys
        // it, and the next house slot asks for a new ad.
        if (zelkaBannerTime > refreshTimer) {
            const auto banner = std::move(currentlyDisplayedCrossPromoBanner);
            currentlyDisplayedCrossPromoBanner.reset();
            zelkaBannerTime = 0;
            banner->Destroy();
        } else {
            currentlyDisplayedCrossPromoBanner->Hide();
        }
    }
    if (adsProvider) adsProvider->HideBanner();
}

void BannerMechanism::OnUpdate() {
    if (timerRunning && Now() - timer > refreshTimer) ReloadBanners();
}

void BannerMechanism::ReloadBanners() {
    // Interval 0 means there are no house slots to alternate with, so the current banner stays up.
    if (interval == 0) return;
    HideBanner(false);
    ShowBanner();
}

void BannerMechanism::FullscreenAdShowed() {
    interstitialOnScreen = true;
    // Passing false keeps bannerShouldBeShowed, which AfterFullscreenAd needs to bring the banner
    // back.
    if (bannerOnScreen) HideBanner(false);
}

void BannerMechanism::AfterFullscreenAd() {
    // Cleared first, because ShowBanner refuses while it is set.
    interstitialOnScreen = false;
    if (bannerShouldBeShowed && !bannerOnScreen) ShowBanner();
}

void BannerMechanism::CatchBanner() {
    if (zelkaOnScreen && adsProvider) adsProvider->HideBanner();
}

}  // namespace ravelin
