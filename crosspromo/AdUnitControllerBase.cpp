#include "crosspromo/AdUnitControllerBase.h"

#include <stdexcept>

#include "crosspromo/CrossPromoService.h"
#include "framework/logging/Log.h"
#include "framework/services/Exceptions.h"
#include "privacy/adid/AdvertisingIdConfigNode.h"

namespace tessary {

AdQueue* AdUnitControllerBase::FindQueue(std::string_view placement) const {
    const auto found = placementQueues.find(placement);
    return found == placementQueues.end() ? nullptr : found->second.get();
}

bool AdUnitControllerBase::IsAdAvailableForPlacement(std::string_view placement) {
    return PickReady(placement, false, true).has_value();
}

std::optional<AdData> AdUnitControllerBase::PickReady(std::string_view placement,
                                                      bool requireHostContent,
                                                      bool requireAssetContent) {
    if (!isAvailable_) return std::nullopt;
    AdQueue* queue = FindQueue(placement);
    if (!queue) return std::nullopt;
    return queue->GetNextReadyQueueElement(requireHostContent, requireAssetContent);
}

void AdUnitControllerBase::AdvanceQueue(std::string_view placement) {
    if (placement.empty()) {
        Exceptions::Throw(
            std::invalid_argument("Value cannot be null or empty. (Parameter 'placement')"));
        return;
    }
    if (AdQueue* queue = FindQueue(placement)) {
        queue->Advance();
        queue->QueueNextAdForDownload();
    }
}

void AdUnitControllerBase::SetWaterfallsData(const std::vector<WaterfallEntry>& entries) {
    const std::string unit = AdUnitName(SupportedAdUnit());
    Log::InfoFormat("[CP] Received waterfalls for {0}. Entries: {1}", unit, entries.size());
    placementQueues.clear();

    CrossPromoService* service = CrossPromoService::Resolve(service_);
    AdQueue::Services services;
    if (service) {
        services.downloads = &service->AssetsDownloadManager();
        services.canShowAd = [link = service_](const AdFilterArgs& args) {
            CrossPromoService* owner = CrossPromoService::Resolve(link);
            return owner && owner->CanShowAd(args);
        };
    }
    for (const WaterfallEntry& entry : entries) {
        auto found = placementQueues.find(entry.targetPlacement);
        if (found == placementQueues.end())
            found = placementQueues
                        .emplace(entry.targetPlacement,
                                 std::make_unique<AdQueue>(entry.targetPlacement, services))
                        .first;
        AdData ad;
        ad.internalIdentifier = entry.internalId;
        ad.name = entry.displayName;
        ad.remoteHostAssetUrl = entry.hostAssetUrl;
        if (const auto content = entry.contentAssetsUrl.find(WaterfallEntry::ContentKey);
            content != entry.contentAssetsUrl.end())
            ad.remoteContentAssetUrl = content->second;
        ad.impressionUrl = entry.impressionUrl;
        ad.clickUrl = entry.clickUrl;
        ad.creationId = entry.creationId;
        ad.mediaType = entry.mediaType;
        ad.appStoreProductPageId = entry.appStoreProductPageId;
        ad.alternativeClickUrl = entry.alternativeClickUrl;
        found->second->Append(std::move(ad));
    }
    Log::InfoFormat("[CP] Finished setting waterfalls data for {0}", unit);

    const AdUnitConfiguration* configuration =
        service ? service->GetAdUnitConfiguration(SupportedAdUnit()) : nullptr;
    const std::int32_t inAdvance = configuration ? configuration->adsDownloadedInAdvance : 1;
    for (const auto& [placement, queue] : placementQueues) queue->StartDownloadingAssets(inAdvance);
    isAvailable_ = true;
}

std::string AdUnitControllerBase::NewIdentifier() {
    return AdvertisingIdConfigNode::NewGuid();
}

}  // namespace tessary
