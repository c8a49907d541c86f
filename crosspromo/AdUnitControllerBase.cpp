/*
 * Turns the server's waterfall entries into one AdQueue per placement and answers picks from them.
 * SetWaterfallsData must run first, since picks return nothing until it has finished once; each
 * later call discards the old queues along with their rotation. Callers pick with PickReady and
 * then call AdvanceQueue, which moves the rotation and tops up the prefetch. The filter and
 * download manager reach the queues through the service link.
 */
#include "crosspromo/AdUnitControllerBase.h"

#include <cstdint>
#include <random>
#include <stdexcept>

#include "crosspromo/CrossPromoService.h"
#include "framework/logging/Log.h"
#include "framework/services/Exceptions.h"

namespace tessary {

// The pointer belongs to placementQueues and dangles after the next SetWaterfallsData, so it must
// not be kept.
AdQueue* AdUnitControllerBase::FindQueue(std::string_view placement) const {
    const auto found = placementQueues.find(placement);
    return found == placementQueues.end() ? nullptr : found->second.get();
}

bool AdUnitControllerBase::IsAdAvailableForPlacement(std::string_view placement) {
    // This runs a real pick, so even an availability check can record creations as not ready and
    // move the index past them.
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
        // Stops an empty name from going on to the lookup if Throw returns.
        return;
    }
    if (AdQueue* queue = FindQueue(placement)) {
        queue->Advance();
        // An unknown placement is silently ignored; a known one gets at most one more creation
        // requested.
        queue->QueueNextAdForDownload();
    }
}

void AdUnitControllerBase::SetWaterfallsData(const std::vector<WaterfallEntry>& entries) {
    const std::string unit = AdUnitName(SupportedAdUnit());
    Log::InfoFormat("[CP] Received waterfalls for {0}. Entries: {1}", unit, entries.size());
    placementQueues.clear();

    CrossPromoService* service = CrossPromoService::Resolve(service_);
    AdQueue::Services services;
    // Without a service both members stay empty, so the queues fetch nothing and filter nothing
    // out.
    if (service) {
        // Queues hold this as a raw pointer, so the manager must outlive them.
        services.downloads = &service->AssetsDownloadManager();
        // The link is resolved on each call instead of capturing the service pointer; once the
        // service is gone, the filter refuses every creation.
        services.canShowAd = [link = service_](const AdFilterArgs& args) {
            CrossPromoService* owner = CrossPromoService::Resolve(link);
            return owner && owner->CanShowAd(args);
        };
    }
    for (const WaterfallEntry& entry : entries) {
        // Entries naming the same placement join one queue, and their order in the list becomes
        // the rotation order.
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
        // Without this key the URL stays empty: the file counts as ready, yet a pick that requires
        // asset content rejects the creation.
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
    // Prefetching starts only after all entries are appended, because StartDownloadingAssets
    // limits its runs by the queue's length.
    for (const auto& [placement, queue] : placementQueues) queue->StartDownloadingAssets(inAdvance);
    isAvailable_ = true;
}

std::string AdUnitControllerBase::NewIdentifier() {
    // Seeded once per thread: opening the system's random device for every ad would cost more
    // than the rest of GetAd together.
    thread_local std::mt19937_64 random = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    std::uint64_t high = random();
    std::uint64_t low = random();
    // Bits 12 to 15 of high become hex digit 12, which lands at position 14 of the text.
    high = (high & ~0xF000ull) | 0x4000ull;                // version 4
    // The top two bits of low become 10, so a leading digit f turns into b and the result is one
    // of 8, 9, a or b.
    low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48);  // RFC 4122 variant
    static constexpr char Hex[] = "0123456789abcdef";
    std::string guid(36, '-');
    std::size_t at = 0;
    for (int i = 0; i < 32; ++i) {
        // The string is prefilled with hyphens, so skipping positions 8, 13, 18 and 23 leaves them
        // in place; 32 digits and 4 hyphens fill the 36 characters.
        if (at == 8 || at == 13 || at == 18 || at == 23) ++at;
        const std::uint64_t word = i < 16 ? high : low;
        guid[at++] = Hex[(word >> (60 - 4 * (i % 16))) & 0xF];
    }
    return guid;
}

}  // namespace tessary
