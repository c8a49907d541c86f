#pragma once
// Serves interstitial requests: mediation interstitials from the ads provider with a house
// interstitial of the cross-promotion service mixed in every "ZelkaInterstitialInterval"-th
// request, at most "ZelkaInterstitialMaxNumber" per run, and as fallback when mediation has
// none. Hides the banner while a house interstitial is on screen.
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/events/CallbackList.h"
#include "engine/routines/Routine.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"
#include "sdk/mechanisms/HouseAds.h"

namespace ravelin {

class IAdsProvider;

class InterstitialMechanism final : public engine::Component {
  public:
    static constexpr const char* ObjectName = "InterstitialMechanism";
    static constexpr const char* PossibleFirstKey = "CpInterstitialPossibleFirst";
    static constexpr const char* IntervalKey = "ZelkaInterstitialInterval";
    static constexpr const char* MaxNumberKey = "ZelkaInterstitialMaxNumber";

    engine::ConcurrentCallbackList<> InterstitialCloseEvent;
    engine::ConcurrentCallbackList<const std::string&> InterstitialDisplayEvent;
    engine::ConcurrentCallbackList<> InterstitialClickEvent;
    engine::ConcurrentCallbackList<> InterstitialFailEvent;

    // Reads the settings (now when remote configuration is loaded, and after every load) and
    // destroys the house interstitial when the framework is about to stop.
    void Initialize();
    // Reads the settings now when remote configuration is loaded and subscribes to its later
    // loads; nothing while the service does not exist yet (the framework starts after the
    // SDK), so the SDK calls it again once the framework is up. Once subscribed, does nothing.
    void ConnectRemoteConfig();
    // The first provider set is kept; later ones are ignored.
    void SetAdsProvider(IAdsProvider* provider);
    [[nodiscard]] IAdsProvider* AdsProvider() const noexcept { return adsProvider; }
    void GetConfiguration(const tessary::RemoteConfigMap& map);

    void ShowInterstitial(std::string_view placement);
    [[nodiscard]] bool IsInterstitialReady(std::string_view placement);
    void StartCachingInterstitial();
    // Loaded, or loadable now.
    [[nodiscard]] bool IsCpInterstitialReady();
    // Below the per-run cap.
    [[nodiscard]] bool IsCpInterstitialAllowed() const;
    void LoadCpInterstitial();
    void DestroyCpInterstitial();
    void DeinitializeCrossPromo() { DestroyCpInterstitial(); }

    // State, for inspection.
    [[nodiscard]] int NormalAdsCounter() const noexcept { return normalAdsCounter; }
    [[nodiscard]] int CpInterstitialInterval() const noexcept { return cpInterstitialInterval; }
    [[nodiscard]] int CpInterstitialCounter() const noexcept { return cpInterstitialCounter; }
    [[nodiscard]] int CpInterstitialMaxNumber() const noexcept { return cpInterstitialMaxNumber; }
    [[nodiscard]] bool FirstNonCPFired() const noexcept { return firstNonCPFired; }
    [[nodiscard]] bool HasCpInterstitial() const noexcept {
        return static_cast<bool>(cpInterstitial);
    }

  protected:
    void OnDestroy() override;

  private:
    void ShowCpInterstitial(bool periodic);
    void ReportFailure();
    engine::Routine AtEndOfFrame(std::function<void()> action);
    void OnCpShown();
    void OnCpHidden();
    void OnCpShowFailed();
    void ShowBannerAgainIfHidden();

    int normalAdsCounter = 0;
    int cpInterstitialInterval = 0;
    LoadedHouseAd cpInterstitial;
    int cpInterstitialCounter = 0;
    int cpInterstitialMaxNumber = -1;
    std::string lastPlacement;
    bool showBannerAgain = false;
    bool firstNonCPFired = false;
    IAdsProvider* adsProvider = nullptr;

    engine::CallbackToken remoteLoaded_, willDeinitialize_;
    engine::CallbackToken providerEnd_, providerDisplay_, providerClick_, providerFail_;
};

}  // namespace ravelin
