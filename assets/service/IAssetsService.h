/*
 * Sets the contract between callers of the asset service and the class that implements it. Calls
 * fall into two families: configured resources, found by resource and variant identifier, and
 * files found by URL, whose required version the caller supplies because no configuration entry
 * holds it. The virtual methods carry the work. The non-virtual helpers, such as DownloadBundle
 * and the shorter LoadTemporaryTexture overloads, only forward to them, so an implementation need
 * not supply them. Declaration ties the interface to its default class by name.
 */
#pragma once
// The asset service's face: textures, asset bundles and plain downloads of the resources the
// assets configuration declares and of files addressed by URL, with the cache checks, deletions
// and cancellations around them. All of it on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/config/AssetsConfigNode.h"
#include "assets/service/AssetFileDownloadRequest.h"
#include "assets/service/AssetRequest.h"
#include "assets/service/TextureRequest.h"
#include "framework/services/ICoreServiceBase.h"
#include "framework/services/ServiceDeclaration.h"

namespace tessary {

// C++ takes default arguments from the static type of the call, not from the override that runs.
// An implementation that repeats them must keep the same values, or a call through this interface
// would differ from one through the class.
class IAssetsService : public ICoreService {
  public:
    using ProgressCallback = AssetFileDownloadRequest::ProgressCallback;
    using DoneCallback = AssetFileDownloadRequest::DoneCallback;
    // No variant named: the one the default-variant list selects.
    using VariantName = std::optional<std::string_view>;

    // ---- configured resources
    virtual std::shared_ptr<TextureRequest> LoadTexture(
        std::string_view resourceIdentifier, VariantName variantIdentifier = {},
        TextureRequest::Handler ended = {}, TextureRequest::Handler progressUpdated = {}) = 0;
    // Takes a request the caller has prepared. This is how a configured texture gets its own
    // TextureLoadArgs, since the overload with handlers has no parameter for them.
    virtual std::shared_ptr<TextureRequest> LoadTexture(
        std::string_view resourceIdentifier, VariantName variantIdentifier,
        std::shared_ptr<TextureRequest> request) = 0;
    virtual std::shared_ptr<BundleRequest> LoadBundle(
        std::string_view resourceIdentifier, VariantName variantIdentifier = {},
        BundleRequest::Handler ended = {}, BundleRequest::Handler progressUpdated = {}) = 0;
    virtual std::shared_ptr<BundleRequest> LoadBundle(std::string_view resourceIdentifier,
                                                      VariantName variantIdentifier,
                                                      std::shared_ptr<BundleRequest> request) = 0;
    // Downloads the variant into the cache without loading it.
    virtual void DownloadResource(std::string_view resourceIdentifier,
                                  VariantName variantIdentifier = {},
                                  ProgressCallback progressChangedTo = {},
                                  DoneCallback succeeded = {}, DoneCallback failed = {}) = 0;
    // Forwards unchanged to DownloadResource and does not check that the resource is a bundle.
    void DownloadBundle(std::string_view resourceIdentifier, VariantName variantIdentifier = {},
                        ProgressCallback progressChangedTo = {}, DoneCallback succeeded = {},
                        DoneCallback failed = {}) {
        DownloadResource(resourceIdentifier, variantIdentifier, std::move(progressChangedTo),
                         std::move(succeeded), std::move(failed));
    }
    // The shipped copy or the cached file satisfies the required version.
    [[nodiscard]] virtual bool IsResourceUpToDate(std::string_view resourceIdentifier,
                                                  VariantName variantIdentifier = {}) = 0;
    [[nodiscard]] bool IsBundleUpToDate(std::string_view resourceIdentifier,
                                        VariantName variantIdentifier = {}) {
        return IsResourceUpToDate(resourceIdentifier, variantIdentifier);
    }
    // Asks about one variant. Without a name that is the default selection, so a running download
    // of another variant of the same resource does not count.
    [[nodiscard]] virtual bool IsDownloadingResource(std::string_view resourceIdentifier,
                                                     VariantName variantIdentifier = {}) = 0;
    // The variant's active request, or null.
    [[nodiscard]] virtual std::shared_ptr<AssetRequest> GetCurrentDownloadRequest(
        std::string_view resourceIdentifier, VariantName variantIdentifier = {}) = 0;
    // The variant is looked up at the time of this call. If the default-variant list has changed
    // since a download was started without a name, leaving the name out here may select a
    // different variant; pass the name to be sure.
    virtual void CancelDownload(std::string_view resourceIdentifier,
                                VariantName variantIdentifier = {}) = 0;
    virtual void CancelAllDownloads() = 0;
    // Concerns the cached file only. IsResourceUpToDate can still answer true afterwards, because
    // a shipped copy satisfies it too.
    virtual void DeleteCachedResource(std::string_view resourceIdentifier,
                                      VariantName variantIdentifier = {}) = 0;
    void DeleteCachedBundle(std::string_view resourceIdentifier,
                            VariantName variantIdentifier = {}) {
        DeleteCachedResource(resourceIdentifier, variantIdentifier);
    }
    // The global path of the variant's cache path, whether or not the file exists.
    [[nodiscard]] virtual std::string GetCachedResourcePath(std::string_view resourceIdentifier,
                                                            VariantName variantIdentifier = {}) = 0;

    // ---- files addressed by URL
    virtual std::shared_ptr<TextureRequest> LoadTemporaryTexture(
        std::string_view url, std::uint32_t resourceVersion, const TextureLoadArgs& textureLoadArgs,
        TextureRequest::Handler ended, TextureRequest::Handler progressUpdated) = 0;
    // A class that overrides the five-argument form hides these overloads by name, so it needs a
    // using-declaration, as AssetsService has, to keep them callable on the class itself.
    std::shared_ptr<TextureRequest> LoadTemporaryTexture(
        std::string_view url, std::uint32_t resourceVersion, TextureRequest::Handler ended = {},
        TextureRequest::Handler progressUpdated = {}) {
        // Default arguments mean RG32, all mip levels and not linear. Passing a TextureLoadArgs
        // selects the virtual overload, so this does not call itself.
        return LoadTemporaryTexture(url, resourceVersion, TextureLoadArgs(), std::move(ended),
                                    std::move(progressUpdated));
    }
    std::shared_ptr<TextureRequest> LoadTemporaryTexture(
        std::string_view url, std::uint32_t resourceVersion, engine::TextureFormat format,
        TextureRequest::Handler ended = {}, TextureRequest::Handler progressUpdated = {}) {
        return LoadTemporaryTexture(url, resourceVersion, TextureLoadArgs(format), std::move(ended),
                                    std::move(progressUpdated));
    }
    // Sets all three texture arguments: a mip count of 1 with linear true reaches the virtual
    // overload as exactly those values, where the format-only overload would leave all mip levels
    // and false.
    std::shared_ptr<TextureRequest> LoadTemporaryTexture(
        std::string_view url, std::uint32_t resourceVersion, engine::TextureFormat format,
        std::int32_t mipCount, bool linear, TextureRequest::Handler ended = {},
        TextureRequest::Handler progressUpdated = {}) {
        return LoadTemporaryTexture(url, resourceVersion, TextureLoadArgs(format, mipCount, linear),
                                    std::move(ended), std::move(progressUpdated));
    }
    virtual std::shared_ptr<BundleRequest> LoadTemporaryBundle(
        std::string_view url, std::uint32_t resourceVersion, BundleRequest::Handler ended = {},
        BundleRequest::Handler progressUpdated = {}) = 0;
    // Unlike DownloadResource, this has no default callbacks, so a caller has to pass all three.
    virtual void DownloadTemporaryResource(std::string_view url, std::uint32_t resourceVersion,
                                           ProgressCallback progressChangedTo,
                                           DoneCallback succeeded, DoneCallback failed) = 0;
    [[nodiscard]] virtual bool IsTemporaryResourceUpToDate(std::string_view url,
                                                           std::uint32_t resourceVersion) = 0;
    // Takes no version: the URL alone identifies the cached file, as it does for
    // GetCachedTemporaryResourcePath.
    virtual void DeleteTemporaryResource(std::string_view url) = 0;
    // The global path of the URL's cached file when its metadata exists.
    [[nodiscard]] virtual std::optional<std::string> GetCachedTemporaryResourcePath(
        std::string_view url) = 0;

    // ---- configuration
    virtual void AddDefaultVariant(std::string variantIdentifier) = 0;
    // Returns a reference, so copy the list before calling AddDefaultVariant if elements or
    // iterators are still needed; a growing vector may move them.
    [[nodiscard]] virtual const std::vector<std::string>& GetDefaultVariants() const = 0;
    [[nodiscard]] virtual AssetsServerConfig GetServerConfig(
        const AssetsResourceVariant& variant) const = 0;
    // The cache clean-up.
    virtual void ClearCache() = 0;

    // The default class is named by a string because AssetsService.h includes this header and
    // could not be included back. The text must stay equal to AssetsService::FullName; renaming
    // one means renaming the other.
    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IAssetsService>("tessary.IAssetsService")
            .ServiceTypeKey("assetsServiceType", "tessary.AssetsService")
            .ServiceInitializationConfiguration(true)
            .LinkedProperty(CoreProperty::Assets);
    }
};

}  // namespace tessary
