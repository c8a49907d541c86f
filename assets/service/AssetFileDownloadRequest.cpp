/*
 * Downloads one asset into the persistent cache, then writes its metadata and adds the extension
 * that fits its content type. A started request is held in a per-engine map, so it lives on even
 * if the caller drops it. Success and failure each set the final state first, then call the
 * caller's callback, then release the map entry. A request can be started once, and the first
 * outcome is the one that stands.
 */
#include "assets/service/AssetFileDownloadRequest.h"

#include <exception>
#include <map>

#include "assets/cache/AssetsUtility.h"
#include "assets/cache/Cache.h"
#include "engine/core/Engine.h"
#include "framework/config/FileUtility.h"
#include "framework/logging/Log.h"
#include "framework/web/FileDownloadRequest.h"

namespace tessary {

namespace {

constexpr TargetDirectory Persistent = TargetDirectory::PersistentDataPath;

// Started downloads of one engine, kept until they finish; the engine's end drops (and so
// cancels) the rest.
struct RunningAssetDownloads {
    std::map<const AssetFileDownloadRequest*, std::shared_ptr<AssetFileDownloadRequest>> running;
    RunningAssetDownloads() = default;
    RunningAssetDownloads(const RunningAssetDownloads&) = delete;
    RunningAssetDownloads& operator=(const RunningAssetDownloads&) = delete;
    // The callbacks may hold the requests that hold these downloads.
    ~RunningAssetDownloads() {
        // The map is emptied before the entries are abandoned, so that nothing triggered by their
        // end changes a map that is being walked.
        auto left = std::move(running);
        for (auto& entry : left) entry.second->Abandon();
    }
};

// Null when no engine is running; callers then go on without registering or erasing.
RunningAssetDownloads* Running() {
    engine::Engine* engine = engine::Engine::Current();
    return engine ? &engine->State<RunningAssetDownloads>() : nullptr;
}

}  // namespace

AssetFileDownloadRequest::AssetFileDownloadRequest(std::string fileUrl,
                                                   std::string relativeSavePath,
                                                   std::uint32_t version, int timeout)
    : fileUrl_(std::move(fileUrl)),
      relativeSavePath_(std::move(relativeSavePath)),
      version_(version) {
    download_ = std::make_unique<tessary::FileDownloadRequest>(fileUrl_, relativeSavePath_,
                                                               Persistent, timeout);
    download_->SetOverwriteIfExists(true);
    download_->SetDispatchEventsInMainThread(true);
}

AssetFileDownloadRequest::~AssetFileDownloadRequest() = default;

std::string AssetFileDownloadRequest::Error() const {
    // An error found by this class outranks the downloader's, which may have finished without one.
    if (!ownError_.empty()) return ownError_;
    return download_->Error();
}

std::string AssetFileDownloadRequest::DestinationPath() const {
    return FileUtility::GetGlobalPathToFile(relativeSavePath_, Persistent);
}

void AssetFileDownloadRequest::StartDownload() {
    StartDownload({}, {}, {});
}

void AssetFileDownloadRequest::StartDownload(ProgressCallback downloadProgressChangedTo,
                                             DoneCallback downloadSucceeded,
                                             DoneCallback downloadFailed) {
    if (isDone_) {
        Log::Error("The download process has already been finalized.");
        return;
    }
    if (started_) {
        Log::Error("The download process has already been started");
        return;
    }
    // Set before anything can fail, because Fail only runs the failure callback and clean-up for a
    // started request.
    started_ = true;
    succeeded_ = std::move(downloadSucceeded);
    failed_ = std::move(downloadFailed);
    // The handlers are stored in the downloader that this object owns, so a shared pointer in them
    // would form a cycle and keep both alive.
    const std::weak_ptr<AssetFileDownloadRequest> weak = weak_from_this();
    if (downloadProgressChangedTo)
        download_->DownloadProgressChangedTo().Add(
            [weak, progress = std::move(downloadProgressChangedTo)](float value) {
                if (weak.lock()) progress(value);
            });
    download_->Succeded().Add([weak] {
        if (auto self = weak.lock()) self->OnSucceeded();
    });
    download_->Failed().Add([weak] {
        if (auto self = weak.lock()) self->OnFailed();
    });
    // An expired pointer means no shared pointer owns this object, and shared_from_this would
    // throw.
    if (RunningAssetDownloads* running = Running(); running && !weak.expired())
        running->running[this] = shared_from_this();
    // Checked after the callbacks are stored, so a refused path reaches the caller through the
    // same failure callback as a download error.
    if (!AssetsUtility::IsPathInsideRoot(relativeSavePath_)) {
        AssetsUtility::ReportPathOutsideCache(relativeSavePath_);
        Fail(AssetsRequestStatusCode::BadWebRequest,
             "The cache path of the resource would leave the cache directory.");
        return;
    }
    try {
        download_->StartDownload();
    } catch (const std::exception& error) {
        Fail(AssetsRequestStatusCode::ResourceSaveFailed,
             std::string("Unhandled exception while starting the download.\n") + error.what());
    }
}

void AssetFileDownloadRequest::CancelDownload() {
    download_->CancelDownload();
}

void AssetFileDownloadRequest::Finish(bool success) {
    isDone_ = true;
    isSuccessful_ = success;
    // With an error of its own, the request keeps the status code set beside it; otherwise the
    // downloader's code is translated.
    if (ownError_.empty()) statusCode_ = AnalyzeFileDownloaderStatusCode(download_->StatusCode());
}

void AssetFileDownloadRequest::Fail(AssetsRequestStatusCode statusCode, std::string error) {
    ownError_ = std::move(error);
    statusCode_ = statusCode;
    if (started_) {
        OnFailed();
        return;
    }
    isDone_ = true;
    isSuccessful_ = false;
}

// Metadata is written while the file still has its original name. For "x" with extension ".png"
// this leaves "x.meta" beside "x.png", the pair that Cache's listing and deletion can match up.
void AssetFileDownloadRequest::OnSucceeded() {
    if (isDone_) return;
    const auto self = weak_from_this().lock();  // the callbacks may drop the last holder
    std::optional<std::string> mimeType = download_->Client().ResponseHeader("Content-Type");
    const std::string extension(
        AssetsUtility::GetExtensionForContentType(mimeType ? std::string_view(*mimeType) : ""));
    try {
        Cache::CreateFileMeta(relativeSavePath_, version_, mimeType, extension);
    } catch (const InvalidOperationError&) {
        Log::ErrorFormat(
            "Could not create meta file for asset '{0}' in version '{1}'. The file might be "
            "corrupted.",
            relativeSavePath_, version_);
        ownError_ = "The downloaded file is missing.";
        statusCode_ = AssetsRequestStatusCode::ResourceSaveFailed;
        // Takes the failure path before isDone_ is set, so the clean-up and the failure callback
        // still run.
        OnFailed();
        return;
    }
    if (!extension.empty()) {
        const std::string withExtension = relativeSavePath_ + extension;
        // An older copy under the final name would block the move and stay beside new metadata.
        Cache::DeleteExistedFile(withExtension);
        FileUtility::MoveFile(relativeSavePath_, withExtension, Persistent);
        relativeSavePath_ = withExtension;
    }
    // Recorded after the rename, so the success callback sees the final name.
    downloadedFileLocation_ = relativeSavePath_;
    Finish(true);
    if (succeeded_) succeeded_(this);
    Release();
}

void AssetFileDownloadRequest::OnFailed() {
    if (isDone_) return;
    const auto self = weak_from_this().lock();  // the callbacks may drop the last holder
    // Removes what was written along with directories left empty; a path outside the cache is
    // refused there and nothing is deleted.
    Cache::DeleteFile(relativeSavePath_, true);
    Finish(false);
    if (failed_) failed_(this);
    Release();
}

// Drops the callbacks without calling them, which frees whatever they captured and breaks cycles
// back to this request.
void AssetFileDownloadRequest::Abandon() {
    succeeded_ = {};
    failed_ = {};
    download_->DownloadProgressChangedTo().Clear();
}

void AssetFileDownloadRequest::Release() {
    succeeded_ = {};
    failed_ = {};
    // May drop the last shared pointer to this object; the local one in OnSucceeded or OnFailed
    // keeps it alive until they return.
    if (RunningAssetDownloads* running = Running()) running->running.erase(this);
}

}  // namespace tessary
