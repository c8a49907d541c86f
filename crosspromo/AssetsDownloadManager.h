#pragma once
// Fetches the host pages and creatives of house-ad creations ahead of their display: at most
// MaximumActiveDownloads at a time, the most urgent first, each remote file once however many
// creations wait for it, and every waiting creation told the local path. Downloads go through
// the asset service's temporary-resource download.
//
// Locks: requestLock guards the request map, the waiting lists and priority changes; the queue
// has its own lock. Callers that hold a waterfall lock take this one after it, never before.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "crosspromo/AdData.h"
#include "crosspromo/SimplePriorityQueue.h"

namespace tessary {

class IAssetsService;

class AssetsDownloadManager {
  public:
    // One remote file.
    struct AssetRequest {
        std::string remoteUrl;
        std::string localUrl;  // once downloaded
        bool isContent = false;
        bool isBeingDownloaded = false;
        bool failed = false;  // the download failed: the file never arrives
        std::vector<std::shared_ptr<AdData>> elements;  // waiting; the same one may repeat
    };

    // Starts the temporary-resource download of a URL; the default reaches the registry's asset
    // service. Completion callbacks receive the remote address and, on success, the local file.
    using Downloader = std::function<void(const std::string& url,
                                          std::function<void(std::string localPath)> succeeded,
                                          std::function<void()> failed)>;

    AssetsDownloadManager();
    explicit AssetsDownloadManager(Downloader downloader);
    AssetsDownloadManager(const AssetsDownloadManager&) = delete;
    AssetsDownloadManager& operator=(const AssetsDownloadManager&) = delete;
    ~AssetsDownloadManager();

    // Asks for a file on behalf of one creation.
    void QueueAssetDownload(const std::string& remoteUrl, bool isContent,
                            const std::shared_ptr<AdData>& element, std::int32_t priority);
    // A request for the address waits in the queue (not downloading, not done).
    [[nodiscard]] bool IsQueued(const std::string& assetUrl) const;
    // A request for the address waits in the queue and `element` is among its waiters.
    [[nodiscard]] bool IsQueuedFor(const std::string& assetUrl,
                                   const std::shared_ptr<AdData>& element) const;
    // The download of the address failed (it is never asked for again).
    [[nodiscard]] bool HasFailed(const std::string& assetUrl) const;
    // Empties the queue; running downloads finish and still deliver their paths.
    void StopAllDownloads();

    [[nodiscard]] std::int32_t MaximumActiveDownloads() const noexcept {
        return maximumActiveDownloads_.load();
    }
    void SetMaximumActiveDownloads(std::int32_t maximum) noexcept {
        maximumActiveDownloads_.store(maximum);
    }
    [[nodiscard]] std::int32_t ActiveDownloads() const noexcept { return activeDownloads_.load(); }
    // The recorded request for an address, or null (tests and diagnostics).
    [[nodiscard]] std::shared_ptr<const AssetRequest> FindRequest(const std::string& url) const;
    [[nodiscard]] float QueuedPriority(const std::string& url) const;

    // The downloader of the registry's asset service.
    [[nodiscard]] static Downloader AssetsServiceDownloader();

  private:
    void StartDownloads();
    void OnSucceeded(const std::string& url, const std::string& localPath);
    void OnFailed(const std::string& url);

    Downloader downloader_;
    mutable std::mutex requestLock;
    std::map<std::string, std::shared_ptr<AssetRequest>, std::less<>> requests;
    SimplePriorityQueue<AssetRequest*, float> queue;
    std::atomic<std::int32_t> activeDownloads_{0};
    std::atomic<std::int32_t> maximumActiveDownloads_{3};
    // Completions after the manager is gone do nothing.
    std::shared_ptr<AssetsDownloadManager*> self_;
};

}  // namespace tessary
