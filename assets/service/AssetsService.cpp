/*
 * Decides where a resource comes from and gets it there: the copy shipped with the application,
 * the local cache, a former cache location, or the server. Configured resources are first resolved
 * into a snapshot of one variant, while files addressed by URL go straight to the cache lookup.
 * Loads end in a texture or bundle request, whereas pure downloads report through callbacks.
 * Downloads of configured variants are entered in active_ under the variant's key, which blocks a
 * second download of the same variant and lets it be found and cancelled. Configured resources can
 * be used only between OnInitialize and OnDeinitialize.
 */
#include "assets/service/AssetsService.h"

#include <stdexcept>

#include "assets/cache/AssetsUtility.h"
#include "assets/cache/Cache.h"
#include "assets/config/AssetsDefaultVariants.h"
#include "engine/resources/AssetBundle.h"
#include "engine/routines/Routine.h"
#include "framework/config/Config.h"
#include "framework/config/ConfigTools.h"
#include "framework/config/FileUtility.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "framework/services/Exceptions.h"
#include "framework/threading/IFrameHostService.h"

namespace tessary {

namespace {

constexpr TargetDirectory Persistent = TargetDirectory::PersistentDataPath;
constexpr std::string_view AlreadyDownloadingText =
    "Another request is already downloading the resource variant. Check if any request is "
    "downloading the variant before starting the download. ";
constexpr std::string_view OutsideCacheText =
    "The cache path of the resource would leave the cache directory.";

// Runs as a coroutine over several frames. Both parameters are taken by value because the caller's
// variables are gone after the first suspension; the coroutine's own shared pointer also keeps the
// request alive until the load has ended.
engine::Routine BundleLoadRoutine(std::shared_ptr<BundleRequest> request, std::string path) {
    const auto load = engine::AssetBundle::LoadFromFileAsync(path);
    // At least one frame even when the loading thread is done at once, so a request never ends
    // inside the call that made it.
    do {
        if (Core::IsShuttingDown()) {
            load->Abandon();
            request->SetProgress(0.0f);
            request->SetBundle(nullptr);
            request->Finish(request->StatusCode() == AssetsRequestStatusCode::Success);
            co_return;
        }
        // For a notifying request this also raises the progress handlers, once per frame while the
        // load runs.
        request->SetProgress(load->Progress());
        co_await engine::NextFrame{};
    } while (!load->IsDone());
    request->SetBundle(load->Bundle());
    // A finished load may still have no bundle, so the pointer and not IsDone decides between
    // success and failure. The error text must be set before Finish, or the status would become
    // UnknownError.
    if (!request->Bundle()) {
        request->SetError(
            "Requested asset bundle cannot be loaded. Make sure it has not been loaded already.");
        request->SetStatusCode(AssetsRequestStatusCode::ResourceLoadFailed);
        request->Finish(false);
    } else {
        request->SetStatusCode(AssetsRequestStatusCode::Success);
        request->Finish(true);
    }
}

// Handlers have to be added before the load begins, because a request can end inside the call that
// starts it, for example when the bundle is already in memory. Empty handlers are left out.
template <class Request>
void Register(Request& request, typename Request::Handler ended,
              typename Request::Handler progressUpdated) {
    if (ended) request.Finished().Add(std::move(ended));
    if (progressUpdated) request.ProgressUpdated().Add(std::move(progressUpdated));
}

}  // namespace

// The frame host is required because bundle loads run as routines on it. LoadResourceFromFile
// still checks for it at the time of the load.
ServiceDeclaration AssetsService::Declaration() {
    return ServiceDeclaration::Class<AssetsService, IAssetsService>(FullName)
        .RequiredServices<IFrameHostService>();
}

// Uses the configuration already held by Core and loads one only when there is none. The default
// variants are static state, so they are emptied here to keep entries of an earlier run from
// carrying over. The cache clean-up comes last because it needs the asset node.
void AssetsService::OnInitialize() {
    std::shared_ptr<tessary::Config> config = Core::Config();
    if (!config) config = ConfigTools::LoadConfig();
    config_ = config->GetDeserializedPropertyTree<AssetsConfigNode>(AssetsConfigNode::NodeKey);
    AssetsDefaultVariants::Clear();
    Cache::CleanUp(*config_);
}

void AssetsService::OnDeinitialize() {
    AssetsDefaultVariants::Clear();
    // Cancelling runs the requests' Finished handlers. The configuration is dropped only
    // afterwards, so a handler that asks this service about a resource does not meet the exception
    // from Config.
    CancelAllDownloads();
    config_.reset();
}

// Throws before OnInitialize and after OnDeinitialize. Every method that takes a resource
// identifier gets here through Snapshot and so shares this precondition.
AssetsConfigNode& AssetsService::Config() {
    if (!config_) throw std::logic_error("The asset service is not initialized.");
    return *config_;
}

// Resolves the identifiers to one variant and works out its paths and server address once, so that
// the later steps need no further configuration lookup. Without a variant identifier the resource
// chooses the variant itself. A cache path that cannot be formed is stored as an empty string, so
// callers must test cachePath before passing it to the cache.
AssetsService::VariantSnapshot AssetsService::Snapshot(std::string_view resourceIdentifier,
                                                       VariantName variantIdentifier) {
    const AssetsResource& resource = Config().FindResource(resourceIdentifier);
    const AssetsResourceVariant& variant =
        variantIdentifier ? resource.GetVariant(*variantIdentifier) : resource.GetVariant();
    VariantSnapshot snapshot{resource.identifier, variant, {}, {}, {}};
    snapshot.cachePath = AssetsUtility::GetVariantCachePath(resource, variant).value_or("");
    snapshot.formerPath = AssetsUtility::GetFormerVariantCachePath(variant).value_or("");
    snapshot.serverUrl = Config().GetServerConfig(variant).url;
    return snapshot;
}

// The leading space belongs to the result: the variant "hd" gives ` variant "hd"`, which log
// formats place directly after the quoted resource name. An unnamed variant gives nothing, and the
// sentence still reads correctly.
std::string AssetsService::VariantSuffix(const VariantSnapshot& variant) {
    if (variant.variant.identifier.empty()) return {};
    return " variant \"" + variant.variant.identifier + "\"";
}

// The shipped copy may be newer than required but not older: with version 2 required, a shipped 3
// is usable and a shipped 1 is not. The disk is asked last, only when path and version already
// fit.
bool AssetsService::IsShippedCopyUsable(const VariantSnapshot& variant) {
    const AssetsResourceVariant& v = variant.variant;
    return !v.streamingAssetsPath.empty() && v.versionInStreamingAssets >= v.requiredVersion &&
           FileUtility::FileExists(v.streamingAssetsPath, TargetDirectory::StreamingAssets);
}

// Either copy is enough. With version 4 required, an outdated shipped 3 does not matter if the
// cache holds a current file. The former location is not considered here; callers that want it try
// MoveFromFormerLocation next.
bool AssetsService::IsUpToDate(const VariantSnapshot& variant) const {
    return IsShippedCopyUsable(variant) ||
           (!variant.cachePath.empty() &&
            Cache::IsCachedVersionUpToDate(variant.cachePath, variant.variant.requiredVersion));
}

// Returns true only when it took over a current file, which callers then treat as the up-to-date
// copy at cachePath. It changes the disk, so it is not a mere query. An outdated file at the
// former path is left where it is, and the caller goes on to its other sources.
bool AssetsService::MoveFromFormerLocation(const VariantSnapshot& variant) {
    if (variant.formerPath.empty() || variant.cachePath.empty() ||
        variant.formerPath == variant.cachePath ||
        !Cache::IsCachedVersionUpToDate(variant.formerPath, variant.variant.requiredVersion))
        return false;
    Log::InfoFormat("Moving resource \"{0}\"{1} to the new path...", variant.resource,
                    VariantSuffix(variant));
    // An out-of-date file at the cache path would block the move and then be loaded.
    Cache::DeleteFile(variant.cachePath, false);
    Cache::MoveFile(variant.formerPath, variant.cachePath);
    return true;
}

// Also builds requests that are never started and only carry an outcome to a callback. Without a
// configuration the timeout passed on is 0, so URL downloads do not depend on config_ being set.
std::shared_ptr<AssetFileDownloadRequest> AssetsService::NewDownload(std::string url,
                                                                     std::string relativePath,
                                                                     std::uint32_t version) {
    const int timeout = config_ ? config_->timeout : 0;
    return std::make_shared<AssetFileDownloadRequest>(std::move(url), std::move(relativePath),
                                                      version, timeout);
}

// Text and status are stored before Finish, which notifies the handlers. The text should not be
// empty, since Finish would then replace both it and the given status with those of an unknown
// error.
void AssetsService::FailRequest(AssetRequest& request, AssetsRequestStatusCode statusCode,
                                std::string error) {
    request.SetError(std::move(error));
    request.SetStatusCode(statusCode);
    request.SetState(AssetRequestState::Idle);
    request.Finish(false);
}

// The entry is removed only if it still holds this very request, so a late callback cannot remove
// a newer request registered under the same key. Calling it twice does no harm.
void AssetsService::ClearActive(const std::pair<std::string, std::string>& key,
                                const std::shared_ptr<AssetRequest>& request) {
    const auto found = active_.find(key);
    if (found != active_.end() && found->second == request) active_.erase(found);
}

// ---- configured resources

std::shared_ptr<TextureRequest> AssetsService::LoadTexture(
    std::string_view resourceIdentifier, VariantName variantIdentifier,
    TextureRequest::Handler ended, TextureRequest::Handler progressUpdated) {
    auto request = std::make_shared<TextureRequest>();
    Register(*request, std::move(ended), std::move(progressUpdated));
    return LoadTexture(resourceIdentifier, variantIdentifier, request);
}

// Works on a request made by the caller, whose handlers should already be attached: the request
// may have ended by the time it is returned.
std::shared_ptr<TextureRequest> AssetsService::LoadTexture(
    std::string_view resourceIdentifier, VariantName variantIdentifier,
    std::shared_ptr<TextureRequest> request) {
    const VariantSnapshot variant = Snapshot(resourceIdentifier, variantIdentifier);
    LoadResource(request, variant);
    return request;
}

std::shared_ptr<BundleRequest> AssetsService::LoadBundle(std::string_view resourceIdentifier,
                                                         VariantName variantIdentifier,
                                                         BundleRequest::Handler ended,
                                                         BundleRequest::Handler progressUpdated) {
    auto request = std::make_shared<BundleRequest>();
    Register(*request, std::move(ended), std::move(progressUpdated));
    return LoadBundle(resourceIdentifier, variantIdentifier, request);
}

// Looks for the bundle in the engine's memory before any file is considered. A match is handed
// over without a version comparison or download, and the request ends inside this call without
// ever leaving the Idle state. A variant without a resource name skips this search.
std::shared_ptr<BundleRequest> AssetsService::LoadBundle(std::string_view resourceIdentifier,
                                                         VariantName variantIdentifier,
                                                         std::shared_ptr<BundleRequest> request) {
    const VariantSnapshot variant = Snapshot(resourceIdentifier, variantIdentifier);
    const std::string& bundleName = variant.variant.resourceName;
    if (!bundleName.empty()) {
        if (auto loaded = engine::AssetBundle::FindLoaded(bundleName)) {
            Log::InfoFormat("Loading asset bundle \"{0}\" from memory...", bundleName);
            request->SetBundle(std::move(loaded));
            request->SetStatusCode(AssetsRequestStatusCode::Success);
            request->Finish(true);
            return request;
        }
    }
    LoadResource(request, variant);
    return request;
}

// Tries the sources from cheapest to dearest: shipped copy, file at the former path, cache,
// server. For example, with version 4 required, 3 shipped and 4 cached, the shipped copy is
// refused and the cached file is loaded without any download.
void AssetsService::LoadResource(const std::shared_ptr<AssetRequest>& request,
                                 const VariantSnapshot& variant) {
    const AssetsResourceVariant& v = variant.variant;
    const std::string suffix = VariantSuffix(variant);
    if (IsShippedCopyUsable(variant)) {
        // The newer shipped copy is still loaded; with 5 shipped and 4 required there is only this
        // warning.
        if (v.versionInStreamingAssets > v.requiredVersion)
            Log::WarningFormat(
                "Resource \"{0}\"{1} version in streaming assets is higher than required. It can "
                "cause unexpected error in future updates.",
                variant.resource, suffix);
        Log::InfoFormat("Loading resource \"{0}\"{1} from streaming assets...", variant.resource,
                        suffix);
        LoadResourceFromFile(request, v.streamingAssetsPath, TargetDirectory::StreamingAssets);
        return;
    }
    // Checked after the shipped copy, which needs no cache path. Everything below reads, moves or
    // writes files at cachePath.
    if (variant.cachePath.empty()) {
        FailRequest(*request, AssetsRequestStatusCode::BadWebRequest,
                    std::string(OutsideCacheText));
        return;
    }
    // The order matters: a successful move already provides a current file, so the version check
    // is skipped. Only if neither holds is a download needed.
    if (!MoveFromFormerLocation(variant) &&
        !Cache::IsCachedVersionUpToDate(variant.cachePath, v.requiredVersion)) {
        // A second load does not join the running download; it fails at once. Loads served from a
        // shipped or cached copy never get this far.
        if (active_.contains(variant.Key())) {
            FailRequest(*request, AssetsRequestStatusCode::AlreadyDownloading,
                        std::string(AlreadyDownloadingText));
            return;
        }
        Log::InfoFormat("Downloading resource \"{0}\"{1} from remote server...", variant.resource,
                        suffix);
        DownloadForLoad(request, variant);
        return;
    }
    Log::InfoFormat("Loading resource \"{0}\"{1} from local cache...", variant.resource, suffix);
    LoadResourceFromFile(request, variant.cachePath, Persistent);
}

void AssetsService::DownloadForLoad(const std::shared_ptr<AssetRequest>& request,
                                    const VariantSnapshot& variant) {
    std::string url =
        AssetsUtility::CombineUri(variant.serverUrl, variant.variant.serverRelativePath);
    const auto key = variant.Key();
    // Registered before the download starts, so that the end callback finds its entry however
    // early it runs.
    active_[key] = request;
    StartLoadDownload(request, std::move(url), variant.cachePath, variant.variant.requiredVersion,
                      [this, key, request] { ClearActive(key, request); });
}

// Downloads a file and then loads it into the same request. The end callbacks own the request, so
// it survives until the outcome even if the caller drops it, while the progress callback holds it
// only weakly. `ended` lets the caller tidy up and may be empty, as it is for URL resources.
void AssetsService::StartLoadDownload(const std::shared_ptr<AssetRequest>& request, std::string url,
                                      std::string relativePath, std::uint32_t version,
                                      std::function<void()> ended) {
    request->SetState(AssetRequestState::Downloading);
    auto download = NewDownload(std::move(url), std::move(relativePath), version);
    request->SetFileDownloadRequest(download);
    const std::weak_ptr<int> life = life_;
    const std::weak_ptr<AssetRequest> weak = request;
    download->StartDownload(
        [weak](float progress) {
            if (auto held = weak.lock()) held->SetProgress(progress);
        },
        [this, life, request, ended](AssetFileDownloadRequest* done) {
            // The callbacks can outlive the service. Once the life token has expired neither
            // `this` nor `ended`, which may capture it, can be used, so the outcome is dropped.
            if (life.expired()) return;
            // Loads from the location reported by the download rather than from relativePath,
            // because the saved file may have gained an extension. The key is released only after
            // this call, so it remains active while the load is being started.
            LoadResourceFromFile(request, done->DownloadedFileLocation(), Persistent);
            if (ended) ended();
        },
        [life, request, ended](AssetFileDownloadRequest* done) {
            if (life.expired()) return;
            // Released before the request fails, so that a Finished handler that tries the variant
            // again is not refused as already downloading.
            if (ended) ended();
            FailRequest(*request, done->StatusCode(), done->Error());
        });
}

// Chooses the loader by the request's dynamic type. The state becomes Loading first, and from then
// on CancelDownload only logs a warning, as there is no download left to cancel. Bundles go on in
// a routine over later frames; textures are handed to TextureLoader.
void AssetsService::LoadResourceFromFile(const std::shared_ptr<AssetRequest>& request,
                                         std::string_view relativePath,
                                         TargetDirectory targetDirectory) {
    request->SetState(AssetRequestState::Loading);
    if (auto bundle = std::dynamic_pointer_cast<BundleRequest>(request)) {
        if (IFrameHostService* host = Core::FrameHost())
            host->StartRoutine(BundleLoadRoutine(
                bundle, FileUtility::GetGlobalPathToFile(relativePath, targetDirectory)));
        else
            FailRequest(*bundle, AssetsRequestStatusCode::ResourceLoadFailed,
                        "Asset bundles load through the frame host service, which is not running.");
        return;
    }
    if (auto texture = std::dynamic_pointer_cast<TextureRequest>(request)) {
        TextureLoader::LoadTexture(*texture, relativePath, targetDirectory);
        return;
    }
    // A plain AssetRequest has no loader. The state is put back first, so that the request does
    // not appear to be loading after the error.
    request->SetState(AssetRequestState::Idle);
    Exceptions::Throw(std::invalid_argument(
        "Unsupported AssetRequest type: " + std::string(request->TypeName()) + "."));
}

// Brings a variant onto the device without loading it into memory. The caller gets either
// `succeeded` or `failed`, even when there is nothing to download, and in those cases the callback
// runs inside this call.
void AssetsService::DownloadResource(std::string_view resourceIdentifier,
                                     VariantName variantIdentifier,
                                     ProgressCallback progressChangedTo, DoneCallback succeeded,
                                     DoneCallback failed) {
    const VariantSnapshot variant = Snapshot(resourceIdentifier, variantIdentifier);
    const AssetsResourceVariant& v = variant.variant;
    std::string url = AssetsUtility::CombineUri(variant.serverUrl, v.serverRelativePath);
    // Reports an outcome that needs no download, using a request that is finished but never
    // started. The pointer passed to the callback is valid only during that callback. The lambda
    // captures by reference and uses url, so it must not be called after url has been moved into
    // the real download below.
    auto reportDone = [&](bool success, AssetsRequestStatusCode code, std::string error) {
        auto request = NewDownload(url, variant.cachePath, v.requiredVersion);
        if (progressChangedTo) progressChangedTo(1.0f);
        if (success) {
            request->Finish(true);
            if (succeeded) succeeded(request.get());
        } else {
            request->Fail(code, std::move(error));
            if (failed) failed(request.get());
        }
    };
    // The move is tried only when neither the shipped nor the cached copy is current, so the disk
    // is not changed without need.
    if (IsUpToDate(variant) || MoveFromFormerLocation(variant)) {
        reportDone(true, AssetsRequestStatusCode::Success, {});
        return;
    }
    if (variant.cachePath.empty()) {
        reportDone(false, AssetsRequestStatusCode::BadWebRequest, std::string(OutsideCacheText));
        return;
    }
    const auto key = variant.Key();
    if (active_.contains(key)) {
        reportDone(false, AssetsRequestStatusCode::AlreadyDownloading,
                   std::string(AlreadyDownloadingText));
        return;
    }
    // This plain request stands for the download in active_, so that it can be found, watched and
    // cancelled like a load. It never reaches LoadResourceFromFile, which could not handle its
    // type.
    auto request = std::make_shared<AssetRequest>();
    request->SetState(AssetRequestState::Downloading);
    active_[key] = request;
    auto download = NewDownload(std::move(url), variant.cachePath, v.requiredVersion);
    request->SetFileDownloadRequest(download);
    const std::weak_ptr<int> life = life_;
    const std::weak_ptr<AssetRequest> weak = request;
    Log::InfoFormat("Downloading resource \"{0}\"{1} from remote server...", variant.resource,
                    VariantSuffix(variant));
    download->StartDownload(
        [weak, progress = std::move(progressChangedTo)](float value) {
            if (auto held = weak.lock()) held->SetProgress(value);
            if (progress) progress(value);
        },
        [this, life, key, request, done = std::move(succeeded)](AssetFileDownloadRequest* file) {
            // Only the bookkeeping depends on the service being alive. The caller's callback runs
            // either way, and after the key has been released, so it may ask for the same variant
            // again.
            if (!life.expired()) {
                request->SetStatusCode(AssetsRequestStatusCode::Success);
                request->Finish(true);
                request->SetState(AssetRequestState::Idle);
                ClearActive(key, request);
            }
            if (done) done(file);
        },
        [this, life, key, request, done = std::move(failed)](AssetFileDownloadRequest* file) {
            if (!life.expired()) {
                // As in StartLoadDownload, the key is freed before the failure is announced.
                ClearActive(key, request);
                FailRequest(*request, file->StatusCode(), file->Error());
            }
            if (done) done(file);
        });
}

// A current file that still lies at the former path counts as not up to date here, although a load
// would move it and use it without downloading.
bool AssetsService::IsResourceUpToDate(std::string_view resourceIdentifier,
                                       VariantName variantIdentifier) {
    return IsUpToDate(Snapshot(resourceIdentifier, variantIdentifier));
}

bool AssetsService::IsDownloadingResource(std::string_view resourceIdentifier,
                                          VariantName variantIdentifier) {
    return GetCurrentDownloadRequest(resourceIdentifier, variantIdentifier) != nullptr;
}

// Returns null when nothing is registered for the variant. A cancelled request stays registered
// until its download reports its own end, so callers must check the state before treating the
// result as a running download.
std::shared_ptr<AssetRequest> AssetsService::GetCurrentDownloadRequest(
    std::string_view resourceIdentifier, VariantName variantIdentifier) {
    const auto found = active_.find(Snapshot(resourceIdentifier, variantIdentifier).Key());
    return found == active_.end() ? nullptr : found->second;
}

void AssetsService::CancelDownload(std::string_view resourceIdentifier,
                                   VariantName variantIdentifier) {
    const auto request = GetCurrentDownloadRequest(resourceIdentifier, variantIdentifier);
    if (!request) {
        if (variantIdentifier && !variantIdentifier->empty())
            Log::WarningFormat(
                "There is no asset download request being active for the resource: {0} with "
                "variant {1}.",
                resourceIdentifier, *variantIdentifier);
        else
            Log::WarningFormat(
                "There is no asset download request being active for the resource: {0}.",
                resourceIdentifier);
        return;
    }
    // Skips a request that was already cancelled or has moved on to loading, which would otherwise
    // log a warning.
    if (request->State() == AssetRequestState::Downloading) request->CancelDownload();
}

// Goes through a copy of the map, because cancelling can run callbacks and handlers that add or
// erase entries in active_ and would invalidate the iterators.
void AssetsService::CancelAllDownloads() {
    // Every active request, also of variants a patch has since removed.
    const auto active = active_;
    for (const auto& entry : active)
        if (entry.second->State() == AssetRequestState::Downloading) entry.second->CancelDownload();
}

// Affects only the cache. A shipped copy remains, so the resource may still be up to date
// afterwards, and a running download is not cancelled.
void AssetsService::DeleteCachedResource(std::string_view resourceIdentifier,
                                         VariantName variantIdentifier) {
    const VariantSnapshot variant = Snapshot(resourceIdentifier, variantIdentifier);
    if (!variant.cachePath.empty()) Cache::DeleteFile(variant.cachePath, true);
}

// Gives the place where the cached file belongs without checking that it exists. The result is
// empty if the variant has no valid cache path.
std::string AssetsService::GetCachedResourcePath(std::string_view resourceIdentifier,
                                                 VariantName variantIdentifier) {
    const VariantSnapshot variant = Snapshot(resourceIdentifier, variantIdentifier);
    if (variant.cachePath.empty()) return {};
    return FileUtility::GetGlobalPathToFile(variant.cachePath, Persistent);
}

// ---- files addressed by URL

std::shared_ptr<TextureRequest> AssetsService::LoadTemporaryTexture(
    std::string_view url, std::uint32_t resourceVersion, const TextureLoadArgs& textureLoadArgs,
    TextureRequest::Handler ended, TextureRequest::Handler progressUpdated) {
    auto request = std::make_shared<TextureRequest>(textureLoadArgs);
    Register(*request, std::move(ended), std::move(progressUpdated));
    LoadTemporaryResource(request, url, resourceVersion);
    return request;
}

std::shared_ptr<BundleRequest> AssetsService::LoadTemporaryBundle(
    std::string_view url, std::uint32_t resourceVersion, BundleRequest::Handler ended,
    BundleRequest::Handler progressUpdated) {
    auto request = std::make_shared<BundleRequest>();
    Register(*request, std::move(ended), std::move(progressUpdated));
    LoadTemporaryResource(request, url, resourceVersion);
    return request;
}

// Needs no configuration entry: the URL alone identifies the file. Such requests are not entered
// in active_, so CancelAllDownloads does not reach them, and they are cancelled through the
// request itself.
void AssetsService::LoadTemporaryResource(const std::shared_ptr<AssetRequest>& request,
                                          std::string_view url, std::uint32_t resourceVersion) {
    bool upToDate = false;
    const auto cached = Cache::GetCachedFilePathForUrl(url, resourceVersion, upToDate);
    // A file that is found but outdated is not enough; it leads to a new download.
    if (cached && upToDate) {
        Log::InfoFormat("Will load resource '{0}' from local cache under path '{1}'.", url,
                        *cached);
        LoadResourceFromFile(request, *cached, Persistent);
        return;
    }
    Log::InfoFormat("Will download resource '{0}' from remote server.", url);
    // Saved under the base path: the extension is appended once the content type is known.
    StartLoadDownload(request, std::string(url), AssetsUtility::GetTemporaryCachePathBase(url),
                      resourceVersion, {});
}

void AssetsService::DownloadTemporaryResource(std::string_view url, std::uint32_t resourceVersion,
                                              ProgressCallback progressChangedTo,
                                              DoneCallback succeeded, DoneCallback failed) {
    if (url.empty()) {
        Log::ErrorFormat("Invalid url `{0}`.", url);
        if (progressChangedTo) progressChangedTo(1.0f);
        // There is no request to describe an empty URL, so `failed` must accept a null pointer.
        if (failed) failed(nullptr);
        return;
    }
    bool upToDate = false;
    const auto cached = Cache::GetCachedFilePathForUrl(url, resourceVersion, upToDate);
    if (cached && upToDate) {
        if (progressChangedTo) progressChangedTo(1.0f);
        // The file is already there, so a finished request, never started, carries its path. It
        // lives only until this method returns, and `succeeded` must not keep the pointer.
        auto request = NewDownload(std::string(url), *cached, resourceVersion);
        request->Finish(true);
        if (succeeded) succeeded(request.get());
        return;
    }
    Log::InfoFormat("Downloading resource \"{0}\" from remote server...", url);
    auto request = NewDownload(std::string(url), AssetsUtility::GetTemporaryCachePathBase(url),
                               resourceVersion);
    // The callbacks are passed on unwrapped: they do not touch the service, so no life check is
    // needed.
    request->StartDownload(std::move(progressChangedTo), std::move(succeeded), std::move(failed));
}

bool AssetsService::IsTemporaryResourceUpToDate(std::string_view url,
                                                std::uint32_t resourceVersion) {
    bool upToDate = false;
    (void)Cache::GetCachedFilePathForUrl(url, resourceVersion, upToDate);
    return upToDate;
}

void AssetsService::DeleteTemporaryResource(std::string_view url) {
    std::optional<AssetMetadata> metadata;
    // The metadata is only a by-product of the lookup here. A path is enough for deletion, unlike
    // in GetCachedTemporaryResourcePath, which also insists on metadata.
    if (const auto path = AssetsUtility::GetTemporaryCachePathForUrl(url, metadata))
        Cache::DeleteFile(*path, true);
}

std::optional<std::string> AssetsService::GetCachedTemporaryResourcePath(std::string_view url) {
    std::optional<AssetMetadata> metadata;
    const auto path = AssetsUtility::GetTemporaryCachePathForUrl(url, metadata);
    // A path without metadata does not count as a cached file, as the version and type would be
    // unknown.
    if (!path || !metadata) return std::nullopt;
    return FileUtility::GetGlobalPathToFile(*path, Persistent);
}

// ---- configuration

void AssetsService::AddDefaultVariant(std::string variantIdentifier) {
    // The list is emptied by OnInitialize and OnDeinitialize, so variants have to be added after
    // initialization.
    AssetsDefaultVariants::AddDefaultVariant(std::move(variantIdentifier));
}

const std::vector<std::string>& AssetsService::GetDefaultVariants() const {
    return AssetsDefaultVariants::GetDefaultVariants();
}

AssetsServerConfig AssetsService::GetServerConfig(const AssetsResourceVariant& variant) const {
    // Unlike Config, this does not throw without a configuration; it falls back to the server
    // settings carried by the variant.
    if (!config_) return variant.customServerConfig;
    return config_->GetServerConfig(variant);
}

void AssetsService::ClearCache() {
    // Repeats the clean-up done at initialization, and does nothing while there is no
    // configuration to compare with.
    if (config_) Cache::CleanUp(*config_);
}

}  // namespace tessary
