/*
 * Keeps one request per remote address and feeds the requests to a downloader through a priority
 * queue. QueueAssetDownload records who waits and queues the request, StartDownloads moves one
 * request from the queue to the downloader, and OnSucceeded or OnFailed frees the slot and calls
 * StartDownloads again. The map owns the requests while the queue holds raw pointers to them, so a
 * request has to stay in the map as long as it can be queued. Downloads start and complete outside
 * requestLock, because a downloader may call back before it returns.
 */
#include "crosspromo/AssetsDownloadManager.h"

#include <algorithm>

#include "assets/service/IAssetsService.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"

namespace tessary {

AssetsDownloadManager::AssetsDownloadManager() : AssetsDownloadManager(AssetsServiceDownloader()) {}

// The shared pointer holds the address of this manager. Callbacks keep a weak pointer to it, which
// expires when the manager is destroyed.
AssetsDownloadManager::AssetsDownloadManager(Downloader downloader)
    : downloader_(std::move(downloader)), self_(std::make_shared<AssetsDownloadManager*>(this)) {}

AssetsDownloadManager::~AssetsDownloadManager() = default;

AssetsDownloadManager::Downloader AssetsDownloadManager::AssetsServiceDownloader() {
    // The asset service is looked up at each download, not when the manager is built, so a manager
    // may be created before the service is running.
    return [](const std::string& url, std::function<void(std::string)> succeeded,
              std::function<void()> failed) {
        IAssetsService* assets = Core::GetService<IAssetsService>();
        if (!assets) {
            // Without an asset service the failure is reported on the caller's stack, so OnFailed
            // runs inside StartDownloads.
            failed();
            return;
        }
        assets->DownloadTemporaryResource(
            url, 1, {},
            [succeeded](AssetFileDownloadRequest* request) {
                succeeded(request ? request->DestinationPath() : std::string());
            },
            [failed](AssetFileDownloadRequest*) { failed(); });
    };
}

void AssetsDownloadManager::QueueAssetDownload(const std::string& remoteUrl, bool isContent,
                                               const std::shared_ptr<AdData>& element,
                                               std::int32_t priority) {
    {
        std::lock_guard lock(requestLock);
        const auto found = requests.find(remoteUrl);
        if (found != requests.end()) {
            AssetRequest& request = *found->second;
            request.elements.push_back(element);
            // The file is already here and OnSucceeded will not run for it again, so the late
            // waiter gets its path now.
            if (!request.localUrl.empty()) {
                if (element)
                    (isContent ? element->localContentAssetUrl : element->localHostAssetUrl) =
                        request.localUrl;
            } else if (!request.isBeingDownloaded) {
                // A repeated request for a waiting file takes the smaller of both priorities and
                // halves it. Queued at 4 and asked for again with 6, it moves to 2; asked for once
                // more with 1, it moves to 0.5.
                float current = 0.0f;
                if (queue.TryGetPriority(&request, current))
                    queue.UpdatePriority(&request,
                                         std::min(current, static_cast<float>(priority)) / 2.0f);
            }
        } else {
            auto request = std::make_shared<AssetRequest>();
            request->remoteUrl = remoteUrl;
            request->isContent = isContent;
            request->elements.push_back(element);
            // The queue takes the raw pointer before the shared pointer is moved into the map;
            // after the move, request would be null.
            queue.Enqueue(request.get(), static_cast<float>(priority));
            requests.emplace(remoteUrl, std::move(request));
        }
    }
    // Has to come after the block above, since StartDownloads locks the same non-recursive mutex.
    StartDownloads();
}

bool AssetsDownloadManager::IsQueued(const std::string& assetUrl) const {
    std::shared_ptr<AssetRequest> request;
    {
        std::lock_guard lock(requestLock);
        const auto found = requests.find(assetUrl);
        if (found == requests.end()) return false;
        // The copied shared pointer keeps the request alive once the lock is released; the queue
        // check then relies on the queue's own lock.
        request = found->second;
    }
    return queue.Contains(request.get());
}

bool AssetsDownloadManager::IsQueuedFor(const std::string& assetUrl,
                                        const std::shared_ptr<AdData>& element) const {
    std::shared_ptr<AssetRequest> request;
    {
        std::lock_guard lock(requestLock);
        const auto found = requests.find(assetUrl);
        if (found == requests.end()) return false;
        const auto& waiting = found->second->elements;
        if (std::find(waiting.begin(), waiting.end(), element) == waiting.end()) return false;
        request = found->second;
    }
    return queue.Contains(request.get());
}

bool AssetsDownloadManager::HasFailed(const std::string& assetUrl) const {
    std::lock_guard lock(requestLock);
    const auto found = requests.find(assetUrl);
    return found != requests.end() && found->second->failed;
}

void AssetsDownloadManager::StopAllDownloads() {
    queue.Clear();
}

std::shared_ptr<const AssetsDownloadManager::AssetRequest> AssetsDownloadManager::FindRequest(
    const std::string& url) const {
    std::lock_guard lock(requestLock);
    const auto found = requests.find(url);
    return found == requests.end() ? nullptr : found->second;
}

// Returns 0 for an unknown address and for a request that has left the queue, so 0 alone does not
// prove that the file waits.
float AssetsDownloadManager::QueuedPriority(const std::string& url) const {
    const auto request = FindRequest(url);
    float priority = 0.0f;
    if (request) (void)queue.TryGetPriority(const_cast<AssetRequest*>(request.get()), priority);
    return priority;
}

// Starts at most one download per call. With a limit of 3 and five files queued in turn, the first
// three start as they are queued and the fourth starts when one of them ends.
void AssetsDownloadManager::StartDownloads() {
    if (activeDownloads_.load() >= maximumActiveDownloads_.load()) return;
    AssetRequest* next = nullptr;
    std::string url;
    {
        std::lock_guard lock(requestLock);
        // Checked again under the lock, as another thread may have taken the last slot since the
        // first check.
        if (activeDownloads_.load() >= maximumActiveDownloads_.load()) return;
        if (!queue.TryDequeue(next) || !next) return;
        ++activeDownloads_;
        next->isBeingDownloaded = true;
        url = next->remoteUrl;
    }
    const std::weak_ptr<AssetsDownloadManager*> life = self_;
    downloader_(
        url,
        [life, url](std::string localPath) {
            if (auto self = life.lock()) (*self)->OnSucceeded(url, localPath);
        },
        [life, url] {
            if (auto self = life.lock()) (*self)->OnFailed(url);
        });
}

void AssetsDownloadManager::OnSucceeded(const std::string& url, const std::string& localPath) {
    Log::InfoFormat("[CP] Received asset {0} {1}", url, localPath);
    {
        std::lock_guard lock(requestLock);
        const auto found = requests.find(url);
        if (found == requests.end()) {
            Log::WarningFormat("[CP] Could not find matching request for url {0}", url);
        } else {
            AssetRequest& request = *found->second;
            request.localUrl = localPath;
            for (const auto& element : request.elements)
                if (element)
                    (request.isContent ? element->localContentAssetUrl
                                       : element->localHostAssetUrl) = localPath;
        }
    }
    // The slot is freed before StartDownloads, which would otherwise still see the limit reached
    // and leave the next file waiting.
    --activeDownloads_;
    StartDownloads();
}

void AssetsDownloadManager::OnFailed(const std::string& url) {
    {
        std::lock_guard lock(requestLock);
        if (const auto found = requests.find(url); found != requests.end())
            found->second->failed = true;
    }
    --activeDownloads_;
    Log::ErrorFormat("[CP] Could not download asset {0}", url);
    StartDownloads();
}

}  // namespace tessary
