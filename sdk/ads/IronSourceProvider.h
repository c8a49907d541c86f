#pragma once
// The ads provider on the device's ad network: initialisation with consent, metadata and the
// user segment, interstitial loads retried with growing delays, rewarded shows with their
// stored counters, the banner's wanted/loaded state and the impression data handed on. The
// network calls back on its own thread; every callback crosses to the main thread first.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "sdk/ads/IAdsProvider.h"

namespace platform {
class AdNetworkSandbox;
}

namespace ravelin {

class IronSourceProvider final : public engine::Component, public IAdsProvider {
  public:
    static constexpr const char* TypeName = "IronSourceProvider";  // the provider object's name
    static constexpr const char* AdMediationName = "IronSource";
    static constexpr double ResetAdsCacheTime = 5.0;
    static constexpr const char* CustomSegmentNamePrefix = "ironsource_custom_segment_name_";
    static constexpr const char* CustomSegmentValuePrefix = "ironsource_custom_segment_value_";
    static constexpr const char* ShowedVideoKey = "ravelin_showed_video";
    static constexpr const char* CanceledVideoKey = "ravelin_canceled_video";
    // Stored by the attribution provider; read into the user segment.
    static constexpr const char* AdSourceKey = "RAVELIN_ad_source";
    static constexpr const char* HavePurchaseKey = "QUILP_HAVE_PURCHASE";
    static constexpr const char* HaveSubscriptionKey = "QUILP_HAVE_SUBSCRIPTION";

    IronSourceProvider();
    ~IronSourceProvider() override;

    void Initialize(bool autoInterstitialCaching) override;
    void SetConsent(bool hasConsent) override;
    void StartCachingInterstitial() override;
    [[nodiscard]] bool IsInterstitialReady(std::string_view placement) override;
    void ShowAdWithLocation(std::string_view placement) override;
    [[nodiscard]] bool IsVideoAvailable(std::string_view placement) override;
    [[nodiscard]] bool IsVideoShowed() const override { return isVideoShowed; }
    void ShowVideo(std::string_view placement) override;
    void ShowBanner() override;
    void HideBanner() override;

    // The attribution SDK's device id, passed on as the network's user id at initialisation.
    void SetAppsFlyerId(std::string id) { appsFlyerId_ = std::move(id); }

    // The mediation SDK's integration check and test suite (the tester overlay's buttons).
    static void ValidateIntegration();
    static void LaunchTestSuite();

    [[nodiscard]] bool IronSourceInitialized() const noexcept { return ironSourceInitialized; }
    [[nodiscard]] float RetryInterstitialAttempt() const noexcept {
        return retryInterstitialAttempt;
    }
    [[nodiscard]] bool IsBannerVisible() const noexcept { return isBannerVisible; }
    [[nodiscard]] bool IsBannerCached() const noexcept { return isBannerCached; }
    [[nodiscard]] bool IsAdShow() const noexcept { return isAdShow; }
    // The seconds of real time the next interstitial load waits after a failure.
    [[nodiscard]] static double RetryDelaySeconds(float attempt);

  protected:
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

  private:
    struct Alive;  // shared with callbacks queued to the main thread

    // A network callback that runs `method` on the main thread while this provider exists.
    template <class... Args>
    [[nodiscard]] std::function<void(Args...)> Relay(void (IronSourceProvider::*method)(Args...));
    void SubscribeNetwork();
    void ChangeConsent(bool hasConsent);
    [[nodiscard]] nlohmann::json BuildSegment() const;
    // True when the call may go on; warns when the advertising-identifier consent is missing.
    [[nodiscard]] bool CheckInterstitialCall() const;
    void WarnWithoutAdvertisingConsent() const;
    void LoadInterstitial();
    void LoadBanner();
    engine::Routine AtEndOfFrame(std::function<void()> action);
    engine::Routine AfterRealtime(double seconds, std::function<void()> action);
    void AddToCounter(const char* key, int delta) const;

    // Network callbacks, on the main thread.
    void OnInitializationComplete();
    void OnImpressionDataReady(const nlohmann::json& data);
    void OnInterstitialReady();
    void OnInterstitialLoadFailed(const std::string& error);
    void OnInterstitialOpened();
    void OnInterstitialShowSucceeded();
    void OnInterstitialShowFailed(const std::string& error);
    void OnInterstitialClicked();
    void OnInterstitialClosed();
    void OnRewardedAvailabilityChanged(bool available);
    void OnRewardedOpened();
    void OnRewardedStarted();
    void OnRewardedEnded();
    void OnRewardedRewarded(const std::string& placement);
    void OnRewardedShowFailed(const std::string& error);
    void OnRewardedClosed();
    void OnBannerLoaded();
    void OnBannerLoadFailed(const std::string& error);
    void OnBannerClicked();
    void OnBannerScreenPresented();
    void OnBannerScreenDismissed();
    void OnBannerLeftApplication();
    void OnSegmentReceived(const std::string& segment);

    [[nodiscard]] platform::AdNetworkSandbox& Network() const;

    std::shared_ptr<Alive> alive_;
    bool wasRewarded = false;
    bool isVideoShowed = false;
    bool isBannerVisible = false;
    bool isBannerCached = false;
    bool bannerShowed = false;  // the banner is wanted
    bool isBannerCaching = false;
    bool interstitialCaching = false;
    bool consent = false;
    bool isAdShow = false;
    bool whileCachingInterstitial = false;
    double lastInterstitialCacheTime = 0;
    double lastBannerCacheTime = 0;
    std::string lastInterstitialPlacement;
    std::string lastRewardedPlacement;
    float retryInterstitialAttempt = 0;
    bool ironSourceInitialized = false;
    bool bannerRetryPending_ = false;
    std::string appsFlyerId_;
};

}  // namespace ravelin
