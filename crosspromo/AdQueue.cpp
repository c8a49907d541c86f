/*
 * Picks the next creation to show from a rotating list and asks for missing files ahead of time. A
 * pick first tries creations that were passed over earlier, then walks on from the current index,
 * recording those still waiting for files. Picking leaves the index on the returned creation, so
 * the caller must call Advance to get past it. Prefetching scans from the front of the list,
 * independently of the rotation.
 */
#include "crosspromo/AdQueue.h"

#include <algorithm>

#include "crosspromo/AssetsDownloadManager.h"
#include "framework/logging/Log.h"

namespace tessary {

AdQueue::AdQueue(std::string placementId, Services services)
    : placementId_(std::move(placementId)), services_(std::move(services)) {}

void AdQueue::Append(AdData ad) {
    std::lock_guard lock(queueLock);
    // The list and the download manager share this object, so a local path written to it turns the
    // readiness checks true here.
    queue_.push_back(std::make_shared<AdData>(std::move(ad)));
}

void AdQueue::StartDownloadingAssets(std::int32_t count) {
    Log::InfoFormat("[CP] Starting assets prewarm for placement {0}", placementId_);
    std::size_t length = 0;
    {
        // The lock covers only the size read, because QueueNextAdForDownload takes the same
        // non-recursive mutex.
        std::lock_guard lock(queueLock);
        length = queue_.size();
    }
    // A negative count is raised to 0 before the cast, which would otherwise make it huge; count 5
    // with 3 creations gives 3 runs.
    const std::size_t runs = std::min(static_cast<std::size_t>(std::max(count, 0)), length);
    for (std::size_t i = 0; i < runs; ++i) QueueNextAdForDownload();
}

bool AdQueue::CanShow(const AdData& ad) const {
    // The filter runs with queueLock held, so it must not call back into this queue.
    return !services_.canShowAd || services_.canShowAd(AdFilterArgs::From(ad));
}

void AdQueue::QueueNextAdForDownload() {
    std::lock_guard lock(queueLock);
    AssetsDownloadManager* downloads = services_.downloads;
    for (const std::shared_ptr<AdData>& ad : queue_) {
        if (ad->HostAssetReady() && ad->ContentAssetReady()) continue;
        if (!CanShow(*ad)) continue;
        // A file that failed never arrives: waiting for it would stop the prefetch of every
        // creation behind this one.
        if (downloads && (downloads->HasFailed(ad->remoteContentAssetUrl) ||
                          downloads->HasFailed(ad->remoteHostAssetUrl)))
            continue;
        // A file waiting in the queue is asked for again unless this creation waits for it
        // already: a creation sharing a waiting file with another would never learn its path.
        bool askedForContent = false;
        if (!ad->ContentAssetReady() && downloads &&
            !downloads->IsQueuedFor(ad->remoteContentAssetUrl, ad)) {
            downloads->QueueAssetDownload(ad->remoteContentAssetUrl, true, ad, DownloadPriority);
            askedForContent = true;
        }
        if (!ad->HostAssetReady() && downloads &&
            !downloads->IsQueuedFor(ad->remoteHostAssetUrl, ad)) {
            downloads->QueueAssetDownload(ad->remoteHostAssetUrl, false, ad, DownloadPriority);
            return;
        }
        // Both files of one creation may be requested in a single call. If both were already
        // queued for it, the loop goes on to the next creation, which lets repeated calls reach
        // further down the list.
        if (askedForContent) return;
    }
}

bool AdQueue::IsAdReadyAtIndex(std::int32_t index, bool addToNotReady, bool requireHostContent,
                               bool requireAssetContent) {
    const AdData& ad = *queue_[static_cast<std::size_t>(index)];
    if (requireHostContent && ad.remoteHostAssetUrl.empty()) return false;
    if (requireAssetContent && ad.remoteContentAssetUrl.empty()) return false;
    if (!CanShow(ad)) return false;
    if (ad.HostAssetReady() && ad.ContentAssetReady()) return true;
    // Only missing files lead here; a creation refused by the filter or lacking a required URL is
    // not recorded.
    if (addToNotReady) notReadyElements_.push_back(index);
    return false;
}

bool AdQueue::IsNotReady(std::int32_t index) const {
    return std::find(notReadyElements_.begin(), notReadyElements_.end(), index) !=
           notReadyElements_.end();
}

std::optional<AdData> AdQueue::GetNextReadyQueueElement(bool requireHostContent,
                                                        bool requireAssetContent) {
    // Until something is first found ready, this scan answers without moving the index or
    // recording anything. Its lock ends with the block, before the function locks again below.
    if (!isAnyAdReady_.load()) {
        std::lock_guard lock(queueLock);
        bool found = false;
        for (std::size_t i = 0; i < queue_.size() && !found && !isAnyAdReady_.load(); ++i)
            found = IsAdReadyAtIndex(static_cast<std::int32_t>(i), false, requireHostContent,
                                     requireAssetContent);
        if (found) isAnyAdReady_.store(true);
        if (!isAnyAdReady_.load()) return std::nullopt;
    }

    std::lock_guard lock(queueLock);
    const auto length = static_cast<std::int32_t>(queue_.size());
    // Advance increments without wrapping: with 3 creations, index 3 becomes 0 here.
    if (currentAdIndex_ >= length) currentAdIndex_ = 0;

    // Creations whose files arrived after their turn was skipped come first.
    for (auto it = notReadyElements_.begin(); it != notReadyElements_.end(); ++it) {
        const std::int32_t index = *it;
        if (IsAdReadyAtIndex(index, false, requireHostContent, requireAssetContent)) {
            // The erase invalidates the iterator, which is harmless only because the function
            // returns at once. The index stays where it was.
            notReadyElements_.erase(it);
            return *queue_[static_cast<std::size_t>(index)];
        }
    }

    if (length == 0) return std::nullopt;
    std::int32_t steps = 0;
    // Testing IsNotReady first keeps an index from being recorded twice. With the index at 1,
    // creation 1 lacking files and 2 ready, 1 is recorded and 2 returned; once its files arrive, 1
    // is handed out by the loop above.
    while (IsNotReady(currentAdIndex_) ||
           !IsAdReadyAtIndex(currentAdIndex_, true, requireHostContent, requireAssetContent)) {
        currentAdIndex_ = (currentAdIndex_ + 1) % length;
        // After length failures each creation has been tried once and the index is back at its
        // starting point.
        if (++steps >= length) return std::nullopt;
    }
    return *queue_[static_cast<std::size_t>(currentAdIndex_)];
}

void AdQueue::Advance() {
    std::lock_guard lock(queueLock);
    ++currentAdIndex_;
}

std::size_t AdQueue::Size() const {
    std::lock_guard lock(queueLock);
    return queue_.size();
}

std::int32_t AdQueue::CurrentAdIndex() const {
    std::lock_guard lock(queueLock);
    return currentAdIndex_;
}

std::vector<std::int32_t> AdQueue::NotReadyElements() const {
    std::lock_guard lock(queueLock);
    return notReadyElements_;
}

AdData AdQueue::At(std::size_t index) const {
    std::lock_guard lock(queueLock);
    return *queue_.at(index);
}

}  // namespace tessary
