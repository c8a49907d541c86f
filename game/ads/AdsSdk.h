#pragma once
// What the game calls in the Ravelin SDK, behind one face a test can replace: the SDK start,
// readiness and shows of interstitials and rewarded videos, the no-fill report and the banner.
// The outcomes arrive through Ravelin's own callback lists, which the game subscribes to.
#include <memory>
#include <string_view>

namespace zoofold {

class IAdsSdk {
  public:
    IAdsSdk() = default;
    IAdsSdk(const IAdsSdk&) = delete;
    IAdsSdk& operator=(const IAdsSdk&) = delete;
    virtual ~IAdsSdk() = default;

    virtual void StartRavelin() = 0;
    [[nodiscard]] virtual bool InitializationComplete() = 0;
    [[nodiscard]] virtual bool IsInterstitialReady(std::string_view placement) = 0;
    virtual void ShowInterstitial(std::string_view placement) = 0;
    [[nodiscard]] virtual bool IsRewardedReady(std::string_view placement, bool withCP) = 0;
    virtual void ShowRewarded(std::string_view placement) = 0;
    virtual void TrackNoRewardedVideo(std::string_view placement) = 0;
    virtual void ShowBanner() = 0;
    virtual void HideBanner() = 0;
};

// The static face of Ravelin.
class RavelinAdsSdk final : public IAdsSdk {
  public:
    void StartRavelin() override;
    bool InitializationComplete() override;
    bool IsInterstitialReady(std::string_view placement) override;
    void ShowInterstitial(std::string_view placement) override;
    bool IsRewardedReady(std::string_view placement, bool withCP) override;
    void ShowRewarded(std::string_view placement) override;
    void TrackNoRewardedVideo(std::string_view placement) override;
    void ShowBanner() override;
    void HideBanner() override;
};

}  // namespace zoofold
