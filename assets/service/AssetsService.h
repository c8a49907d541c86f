#pragma once
// The asset service: finds a configured variant in memory (bundles), in the application
// package, in the cache (moving it from its former location when needed) or on its server, and
// URL-addressed files in the cache or on their server. At most one download per variant runs;
// downloads report on the main thread.
//
// Requests never hold configuration objects: a patch of "CoreAssets" may replace every resource
// and variant while downloads run. Each operation looks the variant up when it is called and
// copies what it needs; the per-variant download lock is kept here, keyed by the resource and
// variant identifiers.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "assets/service/IAssetsService.h"
#include "framework/services/CoreService.h"

namespace tessary {

class AssetsService final : public CoreService<IAssetsService> {
  public:
    static constexpr const char* FullName = "tessary.AssetsService";

    using IAssetsService::LoadTemporaryTexture;

    std::shared_ptr<TextureRequest> LoadTexture(
        std::string_view resourceIdentifier, VariantName variantIdentifier = {},
        TextureRequest::Handler ended = {}, TextureRequest::Handler progressUpdated = {}) override;
    std::shared_ptr<TextureRequest> LoadTexture(std::string_view resourceIdentifier,
                                                VariantName variantIdentifier,
                                                std::shared_ptr<TextureRequest> request) override;
    std::shared_ptr<BundleRequest> LoadBundle(std::string_view resourceIdentifier,
                                              VariantName variantIdentifier = {},
                                              BundleRequest::Handler ended = {},
                                              BundleRequest::Handler progressUpdated = {}) override;
    std::shared_ptr<BundleRequest> LoadBundle(std::string_view resourceIdentifier,
                                              VariantName variantIdentifier,
                                              std::shared_ptr<BundleRequest> request) override;
    void DownloadResource(std::string_view resourceIdentifier, VariantName variantIdentifier = {},
                          ProgressCallback progressChangedTo = {}, DoneCallback succeeded = {},
                          DoneCallback failed = {}) override;
    [[nodiscard]] bool IsResourceUpToDate(std::string_view resourceIdentifier,
                                          VariantName variantIdentifier = {}) override;
    [[nodiscard]] bool IsDownloadingResource(std::string_view resourceIdentifier,
                                             VariantName variantIdentifier = {}) override;
    [[nodiscard]] std::shared_ptr<AssetRequest> GetCurrentDownloadRequest(
        std::string_view resourceIdentifier, VariantName variantIdentifier = {}) override;
    void CancelDownload(std::string_view resourceIdentifier,
                        VariantName variantIdentifier = {}) override;
    void CancelAllDownloads() override;
    void DeleteCachedResource(std::string_view resourceIdentifier,
                              VariantName variantIdentifier = {}) override;
    [[nodiscard]] std::string GetCachedResourcePath(std::string_view resourceIdentifier,
                                                    VariantName variantIdentifier = {}) override;

    std::shared_ptr<TextureRequest> LoadTemporaryTexture(
        std::string_view url, std::uint32_t resourceVersion, const TextureLoadArgs& textureLoadArgs,
        TextureRequest::Handler ended, TextureRequest::Handler progressUpdated) override;
    std::shared_ptr<BundleRequest> LoadTemporaryBundle(
        std::string_view url, std::uint32_t resourceVersion, BundleRequest::Handler ended = {},
        BundleRequest::Handler progressUpdated = {}) override;
    void DownloadTemporaryResource(std::string_view url, std::uint32_t resourceVersion,
                                   ProgressCallback progressChangedTo, DoneCallback succeeded,
                                   DoneCallback failed) override;
    [[nodiscard]] bool IsTemporaryResourceUpToDate(std::string_view url,
                                                   std::uint32_t resourceVersion) override;
    void DeleteTemporaryResource(std::string_view url) override;
    [[nodiscard]] std::optional<std::string> GetCachedTemporaryResourcePath(
        std::string_view url) override;

    void AddDefaultVariant(std::string variantIdentifier) override;
    [[nodiscard]] const std::vector<std::string>& GetDefaultVariants() const override;
    [[nodiscard]] AssetsServerConfig GetServerConfig(
        const AssetsResourceVariant& variant) const override;
    void ClearCache() override;

    // The configuration node read at Initialize (patches update it in place); null before.
    [[nodiscard]] const std::shared_ptr<AssetsConfigNode>& ConfigNode() const { return config_; }

    [[nodiscard]] static ServiceDeclaration Declaration();

  protected:
    void OnInitialize() override;
    void OnDeinitialize() override;

  private:
    // What a running operation keeps of a variant: identifiers and a copy of its settings.
    struct VariantSnapshot {
        std::string resource;
        AssetsResourceVariant variant;
        std::string cachePath;   // empty when the identifiers would leave the cache
        std::string formerPath;  // the same for the former location
        std::string serverUrl;
        [[nodiscard]] std::pair<std::string, std::string> Key() const {
            return {resource, variant.identifier};
        }
    };

    [[nodiscard]] AssetsConfigNode& Config();
    // Throws std::invalid_argument for unknown names (the configuration lookups' texts).
    [[nodiscard]] VariantSnapshot Snapshot(std::string_view resourceIdentifier,
                                           VariantName variantIdentifier);
    [[nodiscard]] static std::string VariantSuffix(const VariantSnapshot& variant);
    [[nodiscard]] static bool IsShippedCopyUsable(const VariantSnapshot& variant);
    [[nodiscard]] bool IsUpToDate(const VariantSnapshot& variant) const;
    // Moves an up-to-date file from the former location; whether it did.
    bool MoveFromFormerLocation(const VariantSnapshot& variant);

    void LoadResource(const std::shared_ptr<AssetRequest>& request, const VariantSnapshot& variant);
    void DownloadForLoad(const std::shared_ptr<AssetRequest>& request,
                         const VariantSnapshot& variant);
    // Downloads a file for a load request; `ended` runs when the download has ended either way.
    void StartLoadDownload(const std::shared_ptr<AssetRequest>& request, std::string url,
                           std::string relativePath, std::uint32_t version,
                           std::function<void()> ended);
    void LoadTemporaryResource(const std::shared_ptr<AssetRequest>& request, std::string_view url,
                               std::uint32_t resourceVersion);
    void LoadResourceFromFile(const std::shared_ptr<AssetRequest>& request,
                              std::string_view relativePath, TargetDirectory targetDirectory);
    // Fails a request that cannot start a download.
    static void FailRequest(AssetRequest& request, AssetsRequestStatusCode statusCode,
                            std::string error);
    void ClearActive(const std::pair<std::string, std::string>& key,
                     const std::shared_ptr<AssetRequest>& request);
    [[nodiscard]] std::shared_ptr<AssetFileDownloadRequest> NewDownload(std::string url,
                                                                        std::string relativePath,
                                                                        std::uint32_t version);

    std::shared_ptr<AssetsConfigNode> config_;
    // The download lock: the active request per (resource, variant identifier).
    std::map<std::pair<std::string, std::string>, std::shared_ptr<AssetRequest>> active_;
    // Outlives the service's callbacks: they check it before touching the service.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tessary
