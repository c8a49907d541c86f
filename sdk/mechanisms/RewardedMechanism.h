#pragma once
// Serves rewarded-video requests: mediation videos from the ads provider with a house rewarded
// ad of the cross-promotion service mixed in every "ZelkaRewardedInterval"-th request, at most
// "ZelkaRewardedMaxNumber" per run, and as fallback when mediation has none. A house video's
// close is a success when it granted its reward, a cancel otherwise.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/events/CallbackList.h"
#include "engine/routines/Routine.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"
#include "sdk/mechanisms/HouseAds.h"

namespace ravelin {

class IAdsProvider;

class RewardedMechanism : public engine::Component {
  public:
    static constexpr const char* ObjectName = "RewardedMechanism";
    static constexpr const char* PossibleFirstKey = "CpRewardedPossibleFirst";
    static constexpr const char* IntervalKey = "ZelkaRewardedInterval";
    static constexpr const char* MaxNumberKey = "ZelkaRewardedMaxNumber";

    engine::ConcurrentCallbackList<> VideoCachedSuccessfulEvent;
    engine::ConcurrentCallbackList<const std::string&> VideoDisplayEvent;
    engine::ConcurrentCallbackList<> VideoSuccessEvent;
    engine::ConcurrentCallbackList<const std::string&> VideoFailEvent;
    engine::ConcurrentCallbackList<> VideoCanceledEvent;
    engine::ConcurrentCallbackList<> VideoClickEvent;

    void Initialize();
    // Reads the settings now when remote configuration is loaded and subscribes to its later
    // loads; nothing while the service does not exist yet (the framework starts after the
    // SDK), so the SDK calls it again once the framework is up. Once subscribed, does nothing.
    void ConnectRemoteConfig();
    void SetAdsProvider(IAdsProvider* provider);
    [[nodiscard]] IAdsProvider* AdsProvider() const noexcept { return adsProvider; }
    void GetConfiguration(const tessary::RemoteConfigMap& map);

    void ShowRewarded(std::string_view placement);
    [[nodiscard]] bool IsRewardedReady(std::string_view placement, bool withCP);
    [[nodiscard]] bool IsRewardedShowed() const;
    [[nodiscard]] bool IsCpRewardedReady();
    [[nodiscard]] bool IsCpRewardedAllowed() const;
    void LoadCpRewarded();
    void DestroyCpRewarded();
    void DeinitializeCrossPromo() { DestroyCpRewarded(); }

    [[nodiscard]] int NormalAdsCounter() const noexcept { return normalAdsCounter; }
    [[nodiscard]] int CpRewardedInterval() const noexcept { return cpRewardedInterval; }
    [[nodiscard]] int CpRewardedCounter() const noexcept { return cpRewardedCounter; }
    [[nodiscard]] int CpRewardedMaxNumber() const noexcept { return cpRewardedMaxNumber; }
    [[nodiscard]] bool FirstNonCPFired() const noexcept { return firstNonCPFired; }
    [[nodiscard]] bool HasCpRewarded() const noexcept { return static_cast<bool>(cpRewarded); }

  protected:
    // Every notification goes through these; each raises its list.
    virtual void OnVideoCachedSuccessfulEvent() { VideoCachedSuccessfulEvent.Raise(); }
    virtual void OnVideoDisplayEvent(const std::string& placement) {
        VideoDisplayEvent.Raise(placement);
    }
    virtual void OnVideoSuccessEvent() { VideoSuccessEvent.Raise(); }
    virtual void OnVideoFailEvent(const std::string& placement) { VideoFailEvent.Raise(placement); }
    virtual void OnVideoCanceledEvent() { VideoCanceledEvent.Raise(); }
    virtual void OnVideoClickEvent() { VideoClickEvent.Raise(); }

    void OnDestroy() override;

  private:
    bool TryShowCpRewarded();
    engine::Routine AtEndOfFrame(std::function<void()> action);
    void OnCpHidden();
    void OnCpShowFailed();

    int normalAdsCounter = 0;
    int cpRewardedInterval = 0;
    LoadedHouseAd cpRewarded;
    int cpRewardedCounter = 0;
    int cpRewardedMaxNumber = -1;
    std::string lastPlacement;
    bool firstNonCPFired = false;
    IAdsProvider* adsProvider = nullptr;

    engine::CallbackToken remoteLoaded_, willDeinitialize_;
    engine::CallbackToken cached_, display_, success_, fail_, canceled_, click_;
};

}  // namespace ravelin
