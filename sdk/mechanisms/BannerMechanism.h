#pragma once
// Keeps one banner on screen while the game wants one: alternates the mediation banner with a
// house banner every "ZelkaBannerInterval"-th slot, reloads every "BannerRefreshTime" seconds,
// steps aside for full-screen ads and comes back after them.
#include <functional>
#include <memory>

#include "engine/core/Component.h"
#include "engine/events/CallbackList.h"
#include "engine/routines/Routine.h"

namespace tessary {
class IAd;
}

namespace ravelin {

class IAdsProvider;

class BannerMechanism final : public engine::Component {
  public:
    static constexpr const char* ObjectName = "BannerMechanism";
    static constexpr float DefaultRefreshTime = 20.0f;
    static constexpr const char* RefreshTimeKey = "BannerRefreshTime";
    static constexpr const char* IntervalKey = "ZelkaBannerInterval";

    // A house banner was shown (relayed as the SDK's banner display event).
    engine::ConcurrentCallbackList<> BannerShown;
    engine::ConcurrentCallbackList<>& BannerShowedEvent() { return BannerShown; }

    // The component of the running engine, or null.
    [[nodiscard]] static BannerMechanism* Instance();
    [[nodiscard]] static bool BannerOnScreen();

    void ShowBanner();
    void HideBanner(bool userAction);
    // Just before a full-screen ad shows / after it closed or failed.
    void FullscreenAdShowed();
    void AfterFullscreenAd();
    void ReloadBanners();
    // The provider's banner appeared while a house slot is on: hide it again.
    void CatchBanner();

    // The first provider set is kept.
    void SetAdsProvider(IAdsProvider* provider);
    [[nodiscard]] IAdsProvider* AdsProvider() const noexcept { return adsProvider; }

    // Whether the SDK's ads have started; Ravelin::InitializationComplete unless replaced
    // (tests).
    std::function<bool()> adsStarted;

    // State, for inspection.
    [[nodiscard]] bool BannerShouldBeShowed() const noexcept { return bannerShouldBeShowed; }
    [[nodiscard]] bool ZelkaOnScreen() const noexcept { return zelkaOnScreen; }
    [[nodiscard]] int Count() const noexcept { return count; }
    [[nodiscard]] int Interval() const noexcept { return interval; }
    [[nodiscard]] float RefreshTimer() const noexcept { return refreshTimer; }
    [[nodiscard]] bool BannerQueued() const noexcept { return bannerQueued; }
    [[nodiscard]] tessary::IAd* CurrentHouseBanner() const noexcept {
        return currentlyDisplayedCrossPromoBanner.get();
    }

  protected:
    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

  private:
    engine::Routine WaitForProvider();
    [[nodiscard]] float Now() const;
    void ReadRefreshTime();
    void ReadInterval();

    bool bannerOnScreen = false;
    bool bannerShouldBeShowed = false;
    int count = 0;
    int interval = 0;
    float timer = 0;
    float refreshTimer = 0;
    bool timerRunning = false;
    float zelkaBannerTime = 0;
    bool zelkaOnScreen = false;
    bool interstitialOnScreen = false;
    bool bannerQueued = false;
    IAdsProvider* adsProvider = nullptr;
    std::shared_ptr<tessary::IAd> currentlyDisplayedCrossPromoBanner;

    engine::CallbackToken houseShown_, providerShown_;
    engine::CallbackToken afterInterstitialClose_, afterInterstitialFail_, afterVideoCancel_,
        afterVideoFail_, afterVideoSuccess_;
};

}  // namespace ravelin
