/*
 * Builds the paths under which downloaded files are cached, and refuses those that would leave the
 * cache. Configured resources go through GetFilePathInCache, which trims leading separators,
 * checks the text and adds the bundle directory. Temporary files are named from their URL's last
 * part and its hash; the ".meta" file beside them then supplies the extension. IsPathInsideRoot
 * judges text alone, while IsFreeOfLinks looks at the disk, so the temporary path needs both, in
 * that order. The class keeps no state between calls.
 */
#include "assets/cache/AssetsUtility.h"

#include <stdexcept>

#include "framework/config/FileSystem.h"
#include "framework/config/FileUtility.h"
#include "framework/logging/Log.h"
#include "framework/util/Utf8.h"

namespace tessary {

namespace {

// These values and the steps in GetUrlHash decide the names of temporary files, so changing them
// makes files already cached under the old names unfindable.
constexpr std::uint32_t HashSeed = 5381;
constexpr std::uint32_t HashMultiplier = 1566083941;  // 0x5D588B65

using utf8::ForEachUtf16Unit;

std::string_view TrimLeadingSeparators(std::string_view path) {
    while (!path.empty() && (path.front() == '/' || path.front() == '\\')) path.remove_prefix(1);
    return path;
}

}  // namespace

bool AssetsUtility::IsPathInsideRoot(std::string_view relativePath) noexcept {
    if (relativePath.empty() || relativePath.find('\0') != std::string_view::npos) return false;
    if (relativePath.front() == '/' || relativePath.front() == '\\') return false;
    bool namesSomething = false;
    std::size_t start = 0;
    // Running up to and including size() also covers an empty last part, as in "a/". Empty and "."
    // parts are tolerated but name nothing: "a//b" passes, "./" does not. A ".." is refused even
    // where the path would stay inside, as in "a/../b", and a drive prefix is refused in any part.
    while (start <= relativePath.size()) {
        std::size_t end = relativePath.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = relativePath.size();
        const std::string_view part = relativePath.substr(start, end - start);
        if (part == "..") return false;
        if (part.size() >= 2 && part[1] == ':' &&
            ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z')))
            return false;
        if (!part.empty() && part != ".") namesSomething = true;
        start = end + 1;
    }
    return namesSomething;
}

// A ".." is not resolved here but walked like a name, so the path should have passed
// IsPathInsideRoot first. Global paths are accepted without a walk.
bool AssetsUtility::IsFreeOfLinks(std::string_view relativePath, TargetDirectory targetDirectory) {
    if (targetDirectory == TargetDirectory::Global) return true;
    IFileSystem& files = FileSystem::Current();
    std::string path = FileUtility::GetRootPath(targetDirectory);
    // Only "/" separates parts on this system; a backslash is part of a name.
    std::size_t start = 0;
    while (start < relativePath.size()) {
        std::size_t end = relativePath.find('/', start);
        if (end == std::string_view::npos) end = relativePath.size();
        const std::string_view part = relativePath.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (!path.empty() && path.back() != '/') path.push_back('/');
        path.append(part);
        // The link test must precede the directory test: a link to a plain file is no directory,
        // and the next line would end the walk with true.
        if (files.IsSymbolicLink(path)) return false;
        // Nothing can exist below something that is not a directory, so the remaining parts cannot
        // be links.
        if (!files.IsDirectory(path)) return true;
    }
    return true;
}

void AssetsUtility::ReportPathOutsideCache(std::string_view path) {
    std::string shown(path);
    for (char& c : shown)
        if (c == '\0') c = '?';
    Log::ErrorFormat("Refused cache path '{0}': it would leave the cache directory.", shown);
}

std::optional<std::string> AssetsUtility::GetFilePathInCache(std::string_view relativePath) {
    const std::string_view trimmed = TrimLeadingSeparators(relativePath);
    if (!IsPathInsideRoot(trimmed)) {
        // The report shows the path as it was passed in, before trimming.
        ReportPathOutsideCache(relativePath);
        return std::nullopt;
    }
    std::string path(AssetBundlesDirectory);
    path.push_back('/');
    path.append(trimmed);
    return path;
}

std::optional<std::string> AssetsUtility::GetVariantCachePath(
    const AssetsResource& resource, const AssetsResourceVariant& variant) {
    if (variant.identifier.empty()) return GetFilePathInCache(resource.identifier);
    // Each part must stay inside its parent on its own: "a/.." + "x" must not reach "x".
    const std::string_view resourcePart = TrimLeadingSeparators(resource.identifier);
    // The joined path alone would not do: an empty resource with variant "x" gives "/x", which is
    // trimmed to "x" and accepted. The variant is not trimmed, so a leading separator in it is
    // refused.
    if (!IsPathInsideRoot(resourcePart) || !IsPathInsideRoot(variant.identifier)) {
        ReportPathOutsideCache(resource.identifier + "/" + variant.identifier);
        return std::nullopt;
    }
    return GetFilePathInCache(resource.identifier + "/" + variant.identifier);
}

std::optional<std::string> AssetsUtility::GetFormerVariantCachePath(
    const AssetsResourceVariant& variant) {
    return GetFilePathInCache(variant.serverRelativePath);
}

std::string AssetsUtility::GetTemporaryCachePathBase(std::string_view url) {
    const std::int64_t hash = GetUrlHash(url);
    // The absolute value of the smallest value does not fit: it keeps its sign.
    const std::int64_t shown = hash == INT32_MIN ? hash : (hash < 0 ? -hash : hash);
    std::string path(TemporaryDirectory);
    path.push_back('/');
    path.append(GetFileNameWithoutExtension(url));
    path.push_back('_');
    path.append(std::to_string(shown));
    return path;
}

std::optional<std::string> AssetsUtility::GetTemporaryCachePathForUrl(
    std::string_view url, std::optional<AssetMetadata>& metadata) {
    // Cleared first so that no return path leaves the caller with metadata from an earlier URL.
    metadata.reset();
    const std::string base = GetTemporaryCachePathBase(url);
    if (!IsPathInsideRoot(base) || !IsFreeOfLinks(base)) {
        ReportPathOutsideCache(base);
        return std::nullopt;
    }
    std::optional<std::string> text;
    try {
        text = FileUtility::ReadTextFile(base + std::string(MetaExtension),
                                         TargetDirectory::PersistentDataPath);
    } catch (const std::system_error&) {
        // An unreadable metadata file counts as a missing one.
        text.reset();
    }
    if (!text) return base;
    auto read = AssetMetadata::Parse(*text);
    if (!read) return base;
    // The extension comes from a file on disk, so the joined path is checked again. One such as
    // "/../x" is reported and the bare base returned, with metadata still empty.
    std::string path = base + read->fileExtension;
    if (!IsPathInsideRoot(path)) {
        ReportPathOutsideCache(path);
        return base;
    }
    metadata = std::move(read);
    return path;
}

// Units alternate between two sums, which are combined at the end. The arithmetic must stay
// unsigned, as it relies on wrapping at 32 bits. For "a", the first sum becomes (5381 * 33) ^ 97 =
// 177604, the second stays 5381, and the result is 372029373.
std::int32_t AssetsUtility::GetUrlHash(std::string_view url) noexcept {
    std::uint32_t a = HashSeed;
    std::uint32_t b = HashSeed;
    bool even = true;
    ForEachUtf16Unit(url, [&](char16_t unit) {
        if (unit == 0) return false;
        if (even)
            a = (a * 33u) ^ unit;
        else
            b = (b * 33u) ^ unit;
        even = !even;
        return true;
    });
    return static_cast<std::int32_t>(a + b * HashMultiplier);
}

std::string_view AssetsUtility::GetFileNameWithoutExtension(std::string_view url) noexcept {
    // The slash is sought first so that a dot in a directory name does not count: "photos.v2/cat"
    // gives "cat". A query is not split off: "img/cat.png?v=1.2" gives "cat.png?v=1".
    const auto slash = url.rfind('/');
    std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return name;
}

std::string AssetsUtility::CombineUri(std::string_view baseUri, std::string_view relativeUri) {
    if (baseUri.empty()) throw std::invalid_argument("Server url cannot be empty.");
    // The base is returned untouched here, trailing slashes included. Otherwise slashes on both
    // sides of the joint collapse into one: "base//" and "/a" give "base/a".
    if (relativeUri.empty()) return std::string(baseUri);
    while (!baseUri.empty() && baseUri.back() == '/') baseUri.remove_suffix(1);
    while (!relativeUri.empty() && relativeUri.front() == '/') relativeUri.remove_prefix(1);
    std::string uri(baseUri);
    uri.push_back('/');
    uri.append(relativeUri);
    return uri;
}

// The match is exact and case-sensitive, so a type with parameters, such as "text/html;
// charset=utf-8", gets no extension.
std::string_view AssetsUtility::GetExtensionForContentType(std::string_view mimeType) noexcept {
    if (mimeType == "video/mp4") return ".mp4";
    if (mimeType == "text/html") return ".html";
    if (mimeType == "image/png") return ".png";
    if (mimeType == "image/gif") return ".gif";
    if (mimeType == "image/jpg" || mimeType == "image/jpeg") return ".jpg";
    return "";
}

}  // namespace tessary
