#pragma once
// Cache paths of configured resources and of URL-addressed temporary files, download addresses
// and the content-type table. Every cache path is checked to stay inside its cache directory:
// identifiers, server paths and URLs come from remote configuration and servers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assets/cache/AssetMetadata.h"
#include "assets/config/AssetsConfigNode.h"
#include "framework/config/TargetDirectory.h"

namespace tessary {

class AssetsUtility {
  public:
    static constexpr std::string_view AssetBundlesDirectory = "AssetBundles";
    static constexpr std::string_view TemporaryDirectory = "Temp";
    static constexpr std::string_view MetaExtension = ".meta";

    // "AssetBundles" joined with the path less its leading "/" and "\". Nothing (with an error
    // line) when the result would not stay inside "AssetBundles".
    [[nodiscard]] static std::optional<std::string> GetFilePathInCache(
        std::string_view relativePath);
    // The resource's path, or resource/variant when the variant has an identifier.
    [[nodiscard]] static std::optional<std::string> GetVariantCachePath(
        const AssetsResource& resource, const AssetsResourceVariant& variant);
    // Where earlier versions kept a variant: "AssetBundles" / its serverRelativePath.
    [[nodiscard]] static std::optional<std::string> GetFormerVariantCachePath(
        const AssetsResourceVariant& variant);

    // "Temp/<file name without extension>_<|hash|>" for a URL.
    [[nodiscard]] static std::string GetTemporaryCachePathBase(std::string_view url);
    // The temporary file's path: the base plus the extension its metadata records, with that
    // metadata; the base alone and no metadata when there is none. Nothing (with an error line)
    // for a URL whose path would leave the cache.
    [[nodiscard]] static std::optional<std::string> GetTemporaryCachePathForUrl(
        std::string_view url, std::optional<AssetMetadata>& metadata);

    // The 32-bit hash of the URL's UTF-16 units (up to the first unit 0).
    [[nodiscard]] static std::int32_t GetUrlHash(std::string_view url) noexcept;
    // The text after the last "/", less everything from its last ".".
    [[nodiscard]] static std::string_view GetFileNameWithoutExtension(
        std::string_view url) noexcept;
    // The base address and the relative path joined by one "/". Throws std::invalid_argument
    // for an empty base.
    [[nodiscard]] static std::string CombineUri(std::string_view baseUri,
                                                std::string_view relativeUri);
    // ".mp4", ".html", ".png", ".gif", ".jpg" or "".
    [[nodiscard]] static std::string_view GetExtensionForContentType(
        std::string_view mimeType) noexcept;

    // True for a relative path that names something strictly inside its root: not absolute, no
    // drive letter, no ".." part, no NUL, not the root itself. "/" and "\" both separate parts.
    [[nodiscard]] static bool IsPathInsideRoot(std::string_view relativePath) noexcept;
    // True when no part of `relativePath` below the target's root is a symbolic link, so that
    // acting on it stays inside the root. The walk ends at the first part that is no directory.
    [[nodiscard]] static bool IsFreeOfLinks(
        std::string_view relativePath,
        TargetDirectory targetDirectory = TargetDirectory::PersistentDataPath);
    // Logs that a cache path was refused.
    static void ReportPathOutsideCache(std::string_view path);
};

}  // namespace tessary
