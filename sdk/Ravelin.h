#pragma once
// The SDK's entry point: a static face over one persistent "Ravelin" component per running
// engine. Holds the local configuration, the stored session flags and the parameter lookups,
// and stages the start-up: framework ready, consent hooked, remote fetch asked, attribution once
// the Analytics consent is answered, then the ads provider (optionally after remote
// configuration and a first-session deep-link wait).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/events/CallbackList.h"
#include "framework/threading/Task.h"
#include "privacy/consent/ConsentTypes.h"
#include "sdk/analytics/AppsFlyerProvider.h"

namespace engine {
class GameObject;
}

namespace tessary {
class IFirebaseCrashlyticsService;
}

namespace ravelin {

inline constexpr const char* RavelinVersion = "1.50.2";

class AnalyticsTracker;
class DeviceRegionMechanism;
class IAdsProvider;
class InterstitialMechanism;
class RewardedMechanism;
class IronSourceProvider;
class WhitelistMechanism;

class Ravelin final : public engine::Component {
  public:
    static constexpr const char* ConfigurationPath = "Android/AndroidConfiguration";
    static constexpr const char* FirstSessionKey = "RAVELIN_FIRST_SESSION";
    static constexpr const char* NoAdsKey = "RAVELIN_NO_ADS";
    static constexpr const char* ProviderTag = "IS";
    static constexpr const char* ConsentUndefinedWarning =
        "Consent is undefined! Configure the Consent Config Node.";

    // The loaded remote values, or null when there is no remote configuration service or it
    // has not loaded yet.
    using RemoteValuesSource = std::function<const std::map<std::string, std::string>*()>;
    // Adds the ads provider's component to `object` and returns its provider face; null leaves
    // the ads off.
    using AdsProviderFactory = std::function<IAdsProvider*(engine::GameObject& object)>;
    using Event = engine::ConcurrentCallbackList<>;

    // ---- start-up
    // Null once destroyed; otherwise starts the SDK when it has not started yet.
    [[nodiscard]] static Ravelin* Instance();
    static void StartRavelin();
    [[nodiscard]] static bool InitializationComplete();

    // ---- ads
    static void ShowInterstitial(std::string_view placement);
    static void ShowRewarded(std::string_view placement);
    [[nodiscard]] static bool IsInterstitialReady(std::string_view placement);
    [[nodiscard]] static bool IsRewardedReady(std::string_view placement, bool withCP);
    [[nodiscard]] static bool IsRewardedShowed();
    static void ShowBanner();
    static void HideBanner();
    static void StartCachingInterstitial();
    static void DisableAds(bool pernament);
    static void TrackNoRewardedVideo(std::string_view placement);

    // ---- settings
    [[nodiscard]] static std::string GetParameter(std::string_view key);
    [[nodiscard]] static std::string GetLocalParameter(std::string_view key);
    [[nodiscard]] static std::string GetRemoteParameter(std::string_view key);
    [[nodiscard]] static std::string GetAppId();
    // Kept for the attribution start, and passed on when attribution already runs.
    static void SetCustomUserId(std::string_view customUserId);
    static void SetReviewMode(bool reviewMode);
    // Asks for the PrivacyPolicy and Analytics consent together.
    [[nodiscard]] static tessary::Task<void> ShowConsent();
    // ISO 3166-1 alpha-2 country of the device; empty when unknown.
    [[nodiscard]] static std::string GetDeviceRegion();
    static void ShowWifiSettings();
    static void ShowFPSCounter(float x, float y);
    static void HideFPSCounter();

    // The SDK version, then one key per framework module, in module order.
    static void SetCrashReportKeys(tessary::IFirebaseCrashlyticsService& crashReports);

    // ---- callback lists
    [[nodiscard]] static Event& InitializationStartEvent();
    [[nodiscard]] static Event& InterstitialDisplayEvent();
    [[nodiscard]] static Event& InterstitialCloseEvent();
    [[nodiscard]] static Event& InterstitialClickEvent();
    [[nodiscard]] static Event& InterstitialFailEvent();
    [[nodiscard]] static Event& VideoDisplayEvent();
    [[nodiscard]] static Event& VideoSuccessEvent();
    [[nodiscard]] static Event& VideoCancelEvent();
    [[nodiscard]] static Event& VideoClickEvent();
    [[nodiscard]] static Event& VideoFailEvent();
    [[nodiscard]] static Event& BannerDisplayEvent();
    [[nodiscard]] static engine::ConcurrentCallbackList<const ConversionDataMap&>&
    ReceivedConversionData();
    // The application resumed after having been paused.
    [[nodiscard]] static Event& BackFromBackgroundEvent();
    [[nodiscard]] static Event& FbInitComplete();
    // Never raised on this platform.
    [[nodiscard]] static Event& LoginInGCSuccessfullEvent();
    [[nodiscard]] static Event& LoginInGCFailEvent();
    [[nodiscard]] static Event& LoggedOutGC();
    // The parameterless list of that name ("VideoSuccessEvent", ...), or null.
    [[nodiscard]] static Event* EventNamed(std::string_view name);

    // ---- seams
    // Replaces where remote values come from (the remote configuration service by default).
    static void SetRemoteValuesSource(RemoteValuesSource source);
    // Replaces what InitAds creates (the IronSource provider by default; empty restores it).
    static void SetAdsProviderFactory(AdsProviderFactory factory);

    // ---- instance state
    // The first-session delay before the ads start, in seconds of real time; none unless this
    // is the first session and local "wait_for_deeplink" is "TRUE".
    [[nodiscard]] std::optional<double> ShouldWaitBeforeIS() const;
    [[nodiscard]] bool IsFirstSession() const noexcept { return isFirstSession_; }
    [[nodiscard]] bool NoAds() const noexcept { return noAds_; }
    [[nodiscard]] bool AdsInitialized() const noexcept { return adsInitialized_; }
    [[nodiscard]] const std::optional<std::string>& CustomUserId() const noexcept {
        return customUserId_;
    }
    // Empty when the asset is missing, damaged or its root is not a dictionary.
    [[nodiscard]] const std::map<std::string, std::string, std::less<>>& Configuration() const {
        return configuration_;
    }
    [[nodiscard]] IAdsProvider* AdsProvider() const;
    // The mechanisms that serve the public ad operations (null once gone).
    [[nodiscard]] InterstitialMechanism* Interstitials() const;
    [[nodiscard]] RewardedMechanism* Rewarded() const;
    [[nodiscard]] AppsFlyerProvider* AppsFlyer() const { return appsFlyer_.Get(); }
    [[nodiscard]] AnalyticsTracker* Tracker() const;
    [[nodiscard]] WhitelistMechanism* Whitelist() const;
    [[nodiscard]] DeviceRegionMechanism* DeviceRegion() const;
    // How many times CheckAndInitProviders has run this session.
    [[nodiscard]] int ProviderChecks() const noexcept { return providerChecks_; }
    // The review-mode advertising-identifier prompt was started this run.
    [[nodiscard]] bool ReviewPopupShowed() const noexcept { return reviewPopupShowed_; }

  protected:
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

  private:
    void LoadConfiguration();
    void OnCoreInitialization();
    void OnCoreDeinitialization();
    void OnConsentStatusChanged(tessary::ConsentType type, tessary::ConsentStatus status);
    void OnFirebaseRemoteConfigInitializedSuccessfulEvent();
    void CheckAndInitProviders();
    void InitAppsFlyer();
    void OnReceivedConversionData();
    void WaitForRemoteConfig();
    void StopWaitingForRemoteConfig();
    engine::Routine WaitBeforeInitAdsProvider();
    void InitAds();
    // Logs the step once the ad network has answered its initialisation.
    engine::Routine MarkWhenAdNetworkReady(engine::Handle<IronSourceProvider> provider);
    void SetAdEvents();
    // Wires the mechanisms' outcomes to the public callback lists and to analytics.
    void SetMechanismEvents();
    void InitBannerMechanism();
    void InitTesterGUI();
    void TesterGUIFetched(bool succeeded);
    void OnFbInitComplete();
    engine::GameObject& CreateChild(const char* name);

    std::map<std::string, std::string, std::less<>> configuration_;
    bool isFirstSession_ = false;
    bool noAds_ = false;
    bool isPaused_ = false;
    bool adsInitialized_ = false;
    bool reviewPopupShowed_ = false;
    int providerChecks_ = 0;
    std::optional<std::string> customUserId_;
    engine::Handle<engine::Component> adsProviderComponent_;
    IAdsProvider* adsProvider_ = nullptr;
    engine::Handle<AppsFlyerProvider> appsFlyer_;
    engine::Handle<engine::Component> analyticsTracker_;
    engine::Handle<engine::Component> interstitialMechanism_;
    engine::Handle<engine::Component> rewardedMechanism_;
    engine::Handle<engine::Component> whitelistMechanism_;
    engine::Handle<engine::Component> deviceRegionMechanism_;
    engine::Handle<engine::GameObject> fpsCounterGO_;
    // Subscriptions to the framework, removed when this component goes.
    engine::CallbackToken coreInitialized_, coreDeinitialized_, consentChanged_;
    engine::CallbackToken remoteInitialized_, testerLoaded_, testerFailed_;
    engine::CallbackToken waitLoaded_, waitFailed_, fbInitialized_;
    engine::CallbackToken conversionToInitAds_, conversionForward_;
};

}  // namespace ravelin
