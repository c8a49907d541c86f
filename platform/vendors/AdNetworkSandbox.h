#pragma once
// The ad-network SDK back end: initialisation with an app key, consent, metadata, segments,
// interstitial and rewarded loads that fill or fail at the sandbox rates after its latencies
// (deterministic for one seed), placement capping, banners, pause and the ad-quality module.
// Ads show on screen: a full-screen interstitial panel whose AdCloseButton appears after the
// close delay, a rewarded panel with a countdown that rewards only when watched to the end
// (AdCloseButton before the end cancels), and a banner strip at the bottom. Each impression
// reports its revenue (the impression's country is the device region). A paused application
// holds the rewarded countdown and the close delay. Callbacks run on the platform thread;
// everything received is recorded.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Handle.h"
#include "platform/device/PlatformThread.h"
#include "platform/record/VendorRecord.h"
#include "platform/sandbox/Sandbox.h"

namespace platform {

enum class AdKind { Interstitial, Rewarded, Banner };

class AdNetworkSandbox {
  public:
    static constexpr const char* Vendor = "ironsource";
    static constexpr const char* NoFillError = "No fill";
    static constexpr const char* NotInitializedError = "SDK not initialized";
    static constexpr const char* CappedError = "Placement is capped";
    static constexpr const char* NotReadyError = "No ad ready";
    static constexpr const char* InterstitialPanelName = "AdInterstitial";
    static constexpr const char* RewardedPanelName = "AdRewarded";
    static constexpr const char* BannerName = "AdBanner";
    static constexpr const char* CloseButtonName = "AdCloseButton";
    static constexpr const char* ClickAreaName = "AdClickArea";  // the interstitial's offer
    static constexpr const char* BannerClickAreaName = "AdBannerClickArea";
    static constexpr int SortOrder = 29000;  // under the privacy popup

    // The callbacks a provider handles; unset ones are skipped. All run on the platform thread.
    struct Listener {
        std::function<void()> onInitializationComplete;
        std::function<void(const nlohmann::json&)> onImpressionDataReady;
        std::function<void()> onInterstitialReady;
        std::function<void(const std::string&)> onInterstitialLoadFailed;
        std::function<void()> onInterstitialOpened;
        std::function<void()> onInterstitialShowSucceeded;
        std::function<void(const std::string&)> onInterstitialShowFailed;
        std::function<void()> onInterstitialClicked;
        std::function<void()> onInterstitialClosed;
        std::function<void(bool)> onRewardedAvailabilityChanged;
        std::function<void()> onRewardedOpened;
        std::function<void()> onRewardedStarted;
        std::function<void()> onRewardedEnded;
        std::function<void(const std::string&)> onRewardedRewarded;  // the placement
        std::function<void(const std::string&)> onRewardedShowFailed;
        std::function<void()> onRewardedClosed;
        std::function<void()> onBannerLoaded;
        std::function<void(const std::string&)> onBannerLoadFailed;
        std::function<void()> onBannerClicked;
        std::function<void()> onBannerScreenPresented;
        std::function<void()> onBannerScreenDismissed;
        std::function<void()> onBannerLeftApplication;
        std::function<void(const std::string&)> onSegmentReceived;  // the segment as JSON text
    };

    AdNetworkSandbox(engine::Engine& engine, VendorRecord& record, PlatformThread& thread);
    ~AdNetworkSandbox();
    AdNetworkSandbox(const AdNetworkSandbox&) = delete;
    AdNetworkSandbox& operator=(const AdNetworkSandbox&) = delete;

    // Settings and the fill draws start over from the seed.
    void SetServer(AdNetworkSettings settings);
    void SetListener(Listener listener);

    // Initialises once; completion follows after the init latency, then a rewarded load.
    void Init(const std::string& appKey);
    [[nodiscard]] bool IsInitialized() const;
    void SetUserId(const std::string& id);
    void SetConsent(bool consent);
    void SetMetaData(const std::string& key, const std::string& value);
    void ShouldTrackNetworkState(bool track);
    // `segment`: an object (custom parameters, paying flag); answered with onSegmentReceived
    // once initialised.
    void SetSegment(const nlohmann::json& segment);
    void SetClientSideCallbacks(bool enabled);
    // Main thread. While paused the rewarded countdown and the close delay stand still; the
    // resume after a banner click closes the banner's landing screen.
    void OnApplicationPause(bool paused);
    void AdQualityStart(const std::string& appKey);
    void AdQualitySetUserConsent(bool consent);
    // The integration check: its report goes to the engine log and the record.
    void ValidateIntegration();
    // Opens the test suite panel when the metadata "is_test_suite" was "enable" at init.
    void LaunchTestSuite();
    [[nodiscard]] bool IsTestSuiteShowing() const;
    // Delivers the rewarded callback this many seconds after the countdown ends (a server-side
    // reward arrives late); 0 by default.
    void SetRewardCallbackDelay(double seconds);

    void LoadInterstitial();
    [[nodiscard]] bool IsInterstitialReady() const;
    [[nodiscard]] bool IsInterstitialPlacementCapped(const std::string& placement) const;
    // Main thread: shows the panel, or answers show failed (not ready, capped).
    void ShowInterstitial(const std::string& placement);

    [[nodiscard]] bool IsRewardedVideoAvailable() const;
    [[nodiscard]] bool IsRewardedVideoPlacementCapped(const std::string& placement) const;
    void ShowRewardedVideo(const std::string& placement);

    void LoadBanner();
    void DisplayBanner();
    void HideBanner();
    void DestroyBanner();

    // Main thread: what AdCloseButton does; hidden buttons cannot be pressed.
    void Close();
    // Main thread: what a press on the banner does.
    void ClickBanner();
    // Main thread: shows the close button and runs the countdown; the device calls it every
    // frame.
    void Update();
    [[nodiscard]] bool IsShowing() const;
    [[nodiscard]] bool IsBannerOnScreen() const;
    // Seconds left of the rewarded countdown (0 when none runs).
    [[nodiscard]] double RewardedSecondsLeft() const;

  private:
    struct Showing {
        AdKind kind = AdKind::Interstitial;
        std::string placement;
        double shownAt = 0;  // moved forward by the time spent paused
        bool rewarded = false;
    };
    [[nodiscard]] double ShownFor() const;
    [[nodiscard]] bool DrawFill(double rate);
    // Takes the ready ad of `kind` for a show; the refusal's error text, empty when taken.
    [[nodiscard]] std::string Claim(AdKind kind, const std::string& placement, Listener& listener);
    [[nodiscard]] bool CappedLocked(const std::string& placement) const;
    void LoadRewardedLater();
    void Emit(std::function<void()> call);
    void ReportImpression(AdKind kind, const std::string& placement);
    void BuildPanel(const Showing& showing);
    void BuildBanner();
    void BuildTestSuite();
    void AnswerSegment(std::string text);
    [[nodiscard]] Listener CurrentListener() const;

    engine::Engine& engine_;
    VendorRecord& record_;
    PlatformThread& thread_;
    mutable std::mutex mutex_;
    AdNetworkSettings settings_;
    std::mt19937_64 random_;
    Listener listener_;
    bool initialized_ = false;
    bool initializing_ = false;
    bool interstitialReady_ = false;
    bool interstitialLoading_ = false;
    bool rewardedAvailable_ = false;
    bool rewardedLoading_ = false;
    bool bannerLoaded_ = false;
    bool bannerWanted_ = false;
    int bannerLoads_ = 0;
    bool testSuiteEnabled_ = false;  // "is_test_suite" metadata, kept at init
    bool testSuiteRequested_ = false;
    std::optional<std::string> pendingSegment_;  // set before init: answered after it
    double rewardDelay_ = 0;
    std::uint64_t generation_ = 0;  // answers of loads made before SetServer are dropped
    // Main thread only.
    std::optional<Showing> showing_;
    engine::Handle<engine::GameObject> panel_;
    engine::Handle<engine::GameObject> banner_;
    engine::Handle<engine::GameObject> testSuite_;
    std::optional<double> pausedAt_;
    bool bannerScreenOpen_ = false;
};

}  // namespace platform
