#pragma once
// The cross-promotion service: house ads for the publisher's other apps. It keeps the
// waterfalls of the four units in their controllers (filled by a waterfall source), prefetches
// their creatives, hands out ready ads and routes every click and impression through the
// ranked click and impression targets. Looked up as Core::GetService<CrossPromoService>().
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "crosspromo/AdUnit.h"
#include "crosspromo/AssetsDownloadManager.h"
#include "crosspromo/CrossPromoConfigNode.h"
#include "crosspromo/CrossPromoServiceLink.h"
#include "crosspromo/IAd.h"
#include "crosspromo/IAdFilter.h"
#include "crosspromo/IAdUnitController.h"
#include "crosspromo/IClickTarget.h"
#include "crosspromo/IImpressionTarget.h"
#include "crosspromo/IWaterfallsSource.h"
#include "framework/services/ICoreServiceBase.h"
#include "framework/services/ServiceDeclaration.h"
#include "framework/threading/Task.h"

namespace tessary {

class Config;
class EmbeddedSquareController;
class BannerController;
class InterstitialController;
class RewardedController;

class CrossPromoService final : public ICoreService {
  public:
    static constexpr const char* FullName = "tessary.CrossPromoService";

    // What the service is built on; a test replaces any of it.
    struct Dependencies {
        // Read at Initialize; null: the registry's configuration.
        std::shared_ptr<tessary::Config> config;
        // Null: a LocalAdFilter.
        std::shared_ptr<IAdFilter> adFilter;
        // Null: the asset service's temporary downloads.
        AssetsDownloadManager::Downloader downloader;
    };

    CrossPromoService();
    explicit CrossPromoService(Dependencies dependencies);
    CrossPromoService(const CrossPromoService&) = delete;
    CrossPromoService& operator=(const CrossPromoService&) = delete;
    ~CrossPromoService() override;

    [[nodiscard]] bool IsInitialized() const override { return isInitialized_; }
    void Initialize() override;
    void Deinitialize() override;

    // ---- ads
    [[nodiscard]] bool IsAdAvailable(AdUnit adUnit);
    // False for an empty placement, without asking the controller.
    [[nodiscard]] bool IsAdAvailable(AdUnit adUnit, std::string_view placement);
    // A fresh ad of the next ready creation, or null.
    [[nodiscard]] std::shared_ptr<IAd> GetAd(AdUnit adUnit);
    [[nodiscard]] std::shared_ptr<IAd> GetAd(AdUnit adUnit, std::string_view placement);

    template <class T>
    [[nodiscard]] bool IsAdAvailable() {
        return IsAdAvailable(ConvertTypeToAdUnit(typeid(T)));
    }
    template <class T>
    [[nodiscard]] bool IsAdAvailable(std::string_view placement) {
        return IsAdAvailable(ConvertTypeToAdUnit(typeid(T)), placement);
    }
    template <class T>
    [[nodiscard]] std::shared_ptr<T> GetAd() {
        return std::dynamic_pointer_cast<T>(GetAd(ConvertTypeToAdUnit(typeid(T))));
    }
    template <class T>
    [[nodiscard]] std::shared_ptr<T> GetAd(std::string_view placement) {
        return std::dynamic_pointer_cast<T>(GetAd(ConvertTypeToAdUnit(typeid(T)), placement));
    }

    // Banner, EmbeddedSquare, Interstitial, Rewarded; any other type raises
    // std::invalid_argument "Unsupported ad type: {0}".
    [[nodiscard]] static AdUnit ConvertTypeToAdUnit(const std::type_info& type);

    // Values outside the four units raise std::out_of_range naming "adUnit".
    [[nodiscard]] std::shared_ptr<IAdUnitController> GetAdUnitController(AdUnit adUnit) const;
    // The unit's settings in the node read at Initialize (null before); values outside the four
    // units raise std::out_of_range naming "adUnit".
    [[nodiscard]] const AdUnitConfiguration* GetAdUnitConfiguration(AdUnit adUnit) const;
    // The node read at Initialize; null before and after Deinitialize.
    [[nodiscard]] const std::shared_ptr<CrossPromoConfigNode>& ConfigNode() const noexcept {
        return configNode_;
    }

    // False without a filter, otherwise the filter's answer.
    [[nodiscard]] bool CanShowAd(const AdFilterArgs& args) const;

    // Walks the click targets until one handles the click; completes when the walk ends.
    Task<> ExecuteClickAsync(AdUnit adUnit, DisplayedAdInfo info);
    // Advances the placement's waterfall, then walks the impression targets; nothing awaits it.
    void ExecuteImpression(AdUnit adUnit, DisplayedAdInfo info);
    Task<> ExecuteImpressionAsync(AdUnit adUnit, DisplayedAdInfo info);

    [[nodiscard]] const std::shared_ptr<IWaterfallsSource>& WaterfallsSource() const noexcept {
        return waterfallsSource_;
    }
    [[nodiscard]] tessary::AssetsDownloadManager& AssetsDownloadManager() noexcept {
        return *assetsDownloadManager_;
    }
    [[nodiscard]] const std::vector<std::shared_ptr<IImpressionTarget>>& ImpressionTargets()
        const noexcept {
        return impressionTargets_;
    }
    [[nodiscard]] const std::vector<std::shared_ptr<IClickTarget>>& ClickTargets() const noexcept {
        return clickTargets_;
    }

    // A handle that tells whether this service still exists (ads may outlive it).
    [[nodiscard]] CrossPromoServiceLink Link() const noexcept { return self_; }
    // The service a link names, or null once it is gone.
    [[nodiscard]] static CrossPromoService* Resolve(const CrossPromoServiceLink& link);

    [[nodiscard]] static ServiceDeclaration Declaration();

  private:
    std::shared_ptr<tessary::Config> LoadConfig() const;

    Dependencies dependencies_;
    std::shared_ptr<CrossPromoService* const> self_;
    std::shared_ptr<CrossPromoConfigNode> configNode_;
    std::shared_ptr<EmbeddedSquareController> embeddedSquareController_;
    std::shared_ptr<BannerController> bannerController_;
    std::shared_ptr<InterstitialController> interstitialController_;
    std::shared_ptr<RewardedController> rewardedController_;
    std::shared_ptr<IAdFilter> adFilter_;
    std::shared_ptr<IWaterfallsSource> waterfallsSource_;
    std::vector<std::shared_ptr<IImpressionTarget>> impressionTargets_;
    std::vector<std::shared_ptr<IClickTarget>> clickTargets_;
    bool isInitialized_ = false;
    std::unique_ptr<tessary::AssetsDownloadManager> assetsDownloadManager_;
};

}  // namespace tessary
