#pragma once
// One waterfall: the creations of one placement in server order, the rotation through them, and
// the prefetch of their files. Creations whose files are not on disk when their turn comes are
// recorded and handed out first once their files have arrived.
//
// queueLock guards the list, the index and the not-ready list. While holding it the queue calls
// the filter and the download manager (which takes its own locks after this one).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crosspromo/AdData.h"
#include "crosspromo/AdFilterArgs.h"

namespace tessary {

class AssetsDownloadManager;

class AdQueue {
  public:
    // What a queue asks of its service.
    struct Services {
        // The filter's answer for a creation; null: every creation may be shown.
        std::function<bool(const AdFilterArgs&)> canShowAd;
        // Fetches the files; null: nothing is fetched.
        AssetsDownloadManager* downloads = nullptr;
    };
    // Priority of the prefetch requests.
    static constexpr std::int32_t DownloadPriority = 2;

    AdQueue(std::string placementId, Services services);
    AdQueue(const AdQueue&) = delete;
    AdQueue& operator=(const AdQueue&) = delete;

    [[nodiscard]] const std::string& PlacementId() const noexcept { return placementId_; }
    void Append(AdData ad);

    // Runs QueueNextAdForDownload min(count, length) times.
    void StartDownloadingAssets(std::int32_t count);
    // Asks for the files of the first creation (in server order) that is shown-able and not yet
    // on disk; at most one creation per call.
    void QueueNextAdForDownload();
    // The next ready creation (a copy), or nothing. Does not move the rotation on.
    [[nodiscard]] std::optional<AdData> GetNextReadyQueueElement(bool requireHostContent,
                                                                 bool requireAssetContent);
    // Moves the rotation on by one.
    void Advance();

    // ---- state, for diagnostics and tests
    [[nodiscard]] std::size_t Size() const;
    [[nodiscard]] std::int32_t CurrentAdIndex() const;
    [[nodiscard]] std::vector<std::int32_t> NotReadyElements() const;
    [[nodiscard]] bool IsAnyAdReady() const noexcept { return isAnyAdReady_.load(); }
    // The creation at an index (a copy).
    [[nodiscard]] AdData At(std::size_t index) const;

  private:
    // Under queueLock.
    [[nodiscard]] bool CanShow(const AdData& ad) const;
    [[nodiscard]] bool IsAdReadyAtIndex(std::int32_t index, bool addToNotReady,
                                        bool requireHostContent, bool requireAssetContent);
    [[nodiscard]] bool IsNotReady(std::int32_t index) const;

    std::string placementId_;
    Services services_;
    mutable std::mutex queueLock;
    std::vector<std::shared_ptr<AdData>> queue_;
    std::int32_t currentAdIndex_ = 0;
    std::vector<std::int32_t> notReadyElements_;
    // Set once a creation was first found ready; never reset.
    std::atomic<bool> isAnyAdReady_{false};
};

}  // namespace tessary
