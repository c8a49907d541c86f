#pragma once
// The contract between the ad mechanisms and an ad-mediation SDK: the operations the
// mechanisms call and the callback lists they subscribe to. Everything runs on the main thread.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/events/CallbackList.h"

namespace ravelin {

// One impression reported by the mediation SDK, as the revenue tracking takes it.
struct ImpressionData {
    // Everything the SDK delivered with the impression, keys and values unchanged.
    nlohmann::json allData = nlohmann::json::object();
    std::optional<double> revenue;  // US dollars; absent when the SDK reported none
    std::string adNetwork;
    std::string adUnit;
    std::string placement;
    std::string instanceName;
    std::string country;
    std::string precision;
};

class IAdsProvider {
  public:
    IAdsProvider() = default;
    IAdsProvider(const IAdsProvider&) = delete;
    IAdsProvider& operator=(const IAdsProvider&) = delete;
    virtual ~IAdsProvider() = default;

    // An interstitial that was being shown failed.
    engine::CallbackList<> AdFailEvent;
    // The shown interstitial closed.
    engine::CallbackList<> EndOfAdEvent;
    engine::CallbackList<> InterstitialCachedSuccessfulEvent;
    engine::CallbackList<> InterstitialCachedFailEvent;
    engine::CallbackList<const std::string&> InterstitialDisplayEvent;  // the placement
    engine::CallbackList<> InterstitialClickedEvent;
    // An interstitial load request is sent.
    engine::CallbackList<> GetInterstitialRequestEvent;
    // Rewarded availability became true / false.
    engine::CallbackList<> VideoCachedSuccessfulEvent;
    engine::CallbackList<> VideoCachedFailEvent;
    engine::CallbackList<const std::string&> VideoDisplayEvent;  // the placement
    // The video closed with / without its reward.
    engine::CallbackList<> VideoSuccessEvent;
    engine::CallbackList<> VideoCanceledEvent;
    engine::CallbackList<const std::string&> VideoFailEvent;  // the placement
    engine::CallbackList<> VideoClickEvent;
    // A rewarded show request is sent.
    engine::CallbackList<> GetVideoRequestEvent;
    engine::CallbackList<> BannerShowEvent;
    engine::CallbackList<> BannerHideEvent;
    engine::CallbackList<> BannerIsNotShownEvent;
    engine::CallbackList<> ClickOnBannerEvent;

    // Impressions that carry revenue, on the main thread, for the ad-revenue tracker; not raised
    // while impression sending is switched off remotely.
    engine::CallbackList<const ImpressionData&> ImpressionDataReadyEvent;
    // Every impression that carries revenue, sending switched off or not: the attribution
    // provider's ad-revenue report subscribes here.
    engine::CallbackList<const ImpressionData&> AdRevenueEvent;

    // Starts the SDK; `autoInterstitialCaching` loads an interstitial as soon as it is ready.
    virtual void Initialize(bool autoInterstitialCaching) = 0;
    // The consent passed on at initialisation: call it before Initialize.
    virtual void SetConsent(bool hasConsent) = 0;
    // Loads an interstitial if none is ready.
    virtual void StartCachingInterstitial() = 0;
    // Starts a load whenever none is ready.
    [[nodiscard]] virtual bool IsInterstitialReady(std::string_view placement) = 0;
    virtual void ShowAdWithLocation(std::string_view placement) = 0;
    [[nodiscard]] virtual bool IsVideoAvailable(std::string_view placement) = 0;
    [[nodiscard]] virtual bool IsVideoShowed() const = 0;
    virtual void ShowVideo(std::string_view placement) = 0;
    virtual void ShowBanner() = 0;
    virtual void HideBanner() = 0;
};

}  // namespace ravelin
