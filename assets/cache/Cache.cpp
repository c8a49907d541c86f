/*
 * Keeps each cached file and its metadata file together on disk; the class holds no state, so the
 * directory contents are the only record. Paths go through one check for leaving the root and for
 * links, and a refused path ends the method early with an empty or false result, or a throw when
 * metadata is being created. The file has to be in place before its metadata is written. The
 * clean-up lists files through their metadata, compares them with the configuration or their last
 * access time, and hands the losers to the ordinary delete.
 */
#include "assets/cache/Cache.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "assets/cache/AssetsUtility.h"
#include "framework/config/FileSystem.h"
#include "framework/config/FileUtility.h"
#include "framework/logging/Log.h"

namespace tessary {

namespace {

constexpr TargetDirectory Persistent = TargetDirectory::PersistentDataPath;
// The length of this suffix is also what the directory listing cuts off to recover a file's name.
constexpr std::string_view Meta = AssetsUtility::MetaExtension;

// A path that stays inside the root: no ".." or absolute part, and no symbolic link on the way,
// which would make the operation act wherever the link points.
bool Safe(std::string_view relativePath, TargetDirectory target = Persistent) {
    // Both checks are relative to a root directory, so a caller that passes Global answers for the
    // path itself.
    if (target == TargetDirectory::Global) return true;
    // The test of the text comes first, so the link test only runs on a path that stays below the
    // root.
    if (AssetsUtility::IsPathInsideRoot(relativePath) &&
        AssetsUtility::IsFreeOfLinks(relativePath, target))
        return true;
    AssetsUtility::ReportPathOutsideCache(relativePath);
    return false;
}

// The suffix goes after the whole name, extension included: "a/b.png" gives "a/b.png.meta".
std::string WithMeta(std::string_view path) {
    std::string meta(path);
    meta.append(Meta);
    return meta;
}

bool Exists(std::string_view relativePath, TargetDirectory target = Persistent) {
    return FileUtility::FileExists(relativePath, target);
}

// Deletes one file; an I/O failure is logged and the caller goes on.
void DeleteLogged(std::string_view relativePath) {
    // A missing file is no error and logs nothing. Only system errors are swallowed; other
    // exceptions reach the caller.
    try {
        if (Exists(relativePath)) FileUtility::DeleteFile(relativePath, Persistent);
    } catch (const std::system_error&) {
        Log::WarningFormat("Error while deleting file '{0}', because of I/O Exception.",
                           relativePath);
    }
}

// The metadata file of a file whose extension was appended after download.
std::string MetaWithoutExtension(std::string_view path) {
    // For "tmp/ab.png" the name starts at 4, the last dot of "ab.png" is at 2, and the result is
    // "tmp/ab.meta". Only the last extension goes, so "a.tar.gz" gives "a.tar.meta".
    const auto slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = path.substr(nameStart);
    const auto dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    const std::string_view stem =
        dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
    std::string meta(path.substr(0, nameStart));
    meta.append(stem);
    meta.append(Meta);
    return meta;
}

}  // namespace

bool Cache::ContainsFile(std::string_view relativePath) {
    if (!Safe(relativePath)) return false;
    // Only the full name plus the suffix is looked for, not the shorter metadata name that
    // DeleteFile also tries.
    return Exists(relativePath) && Exists(WithMeta(relativePath));
}

bool Cache::IsCachedVersionUpToDate(std::string_view relativePath, std::uint32_t requiredVersion) {
    if (!ContainsFile(relativePath)) return false;
    const auto metadata = LoadFileMeta(WithMeta(relativePath));
    // The metadata file was there a moment ago, but it may still be empty, unreadable or
    // malformed, which counts as not up to date.
    if (!metadata) {
        Log::WarningFormat("Checking version of file {0}, but it does not exist!", relativePath);
        return false;
    }
    if (metadata->fileVersion > requiredVersion) {
        Log::WarningFormat(
            "Cached resource '{0}' version is higher than required. It can cause unexpected error "
            "in future updates.",
            relativePath);
    }
    // A newer copy is accepted after the warning. With 3 required, a cached 2 gives false, 3 gives
    // true, and 5 gives true with a warning.
    return metadata->fileVersion >= requiredVersion;
}

void Cache::CreateFileMeta(std::string_view relativePath, std::uint32_t version,
                           std::optional<std::string> mimeType, std::string_view fileExtension) {
    // Throws instead of returning quietly, because the download request turns this error into a
    // failed download.
    if (!Safe(relativePath))
        throw InvalidOperationError("Meta file cannot be created for a path outside the cache: \"" +
                                    std::string(relativePath) + "\".");
    if (!Exists(relativePath))
        throw InvalidOperationError("Meta file cannot be created for non existing file: \"" +
                                    std::string(relativePath) + "\".");
    const AssetMetadata metadata{version, std::move(mimeType), std::string(fileExtension)};
    // The metadata takes the name the file has now. Renaming the file alone afterwards leaves the
    // metadata under the old name, the case MetaWithoutExtension covers.
    FileUtility::WriteTextFile(WithMeta(relativePath), metadata.ToJson(), Persistent);
}

std::optional<AssetMetadata> Cache::LoadFileMeta(std::string_view fileMetaPath,
                                                 TargetDirectory targetDirectory) {
    if (!Safe(fileMetaPath, targetDirectory)) return std::nullopt;
    std::optional<std::string> text;
    try {
        // A read failure gives the same empty result as a missing or empty file, so callers have
        // one case to handle.
        text = FileUtility::ReadTextFile(fileMetaPath, targetDirectory);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    if (!text || text->empty()) return std::nullopt;
    return AssetMetadata::Parse(*text);
}

void Cache::DeleteFile(std::string_view relativePath, bool deleteEmptyParentDirectories) {
    if (!Safe(relativePath)) return;
    const std::string meta = WithMeta(relativePath);
    // The full metadata name has precedence; the shorter one is tried only when it is absent. For
    // "tmp/ab.png" that means "tmp/ab.png.meta" first, then "tmp/ab.meta".
    if (Exists(meta)) {
        DeleteLogged(meta);
    } else {
        const std::string shortMeta = MetaWithoutExtension(relativePath);
        if (AssetsUtility::IsPathInsideRoot(shortMeta) && Exists(shortMeta))
            DeleteLogged(shortMeta);
    }
    // The file goes after its metadata, so an interruption in between leaves a file that no longer
    // counts as cached.
    DeleteLogged(relativePath);
    if (deleteEmptyParentDirectories) RemoveEmptyParentDirectories(relativePath, Persistent);
}

// Leaves the metadata in place, which the download request relies on when it clears the final name
// before a rename.
void Cache::DeleteExistedFile(std::string_view relativePath) {
    if (!Safe(relativePath)) return;
    DeleteLogged(relativePath);
}

void Cache::RemoveEmptyParentDirectories(std::string_view relativePath,
                                         TargetDirectory targetDirectory) {
    if (!Safe(relativePath, targetDirectory)) return;
    IFileSystem& files = FileSystem::Current();
    std::string_view current = relativePath;
    // For "a/b/c.png" the loop tries "a/b/c.png", "a/b" and "a", then ends on the empty path, so
    // the root is never tried. A first part that is a file or is already gone is stepped over.
    while (!current.empty() && AssetsUtility::IsPathInsideRoot(current)) {
        const std::string path = FileUtility::GetGlobalPathToFile(current, targetDirectory);
        if (files.IsDirectory(path) && files.IsEmptyDirectory(path)) {
            try {
                // A directory that could not be removed still occupies its parent, so going
                // further up would be pointless.
                if (!files.RemoveDirectory(path)) return;
            } catch (const std::system_error&) {
                return;
            }
        }
        const auto slash = current.find_last_of("/\\");
        current = slash == std::string_view::npos ? std::string_view() : current.substr(0, slash);
    }
}

bool Cache::MoveFile(std::string_view oldRelativePath, std::string_view newRelativePath,
                     TargetDirectory targetDirectory) {
    if (!Safe(oldRelativePath, targetDirectory) || !Safe(newRelativePath, targetDirectory))
        return false;
    const std::string oldMeta = WithMeta(oldRelativePath);
    const std::string newMeta = WithMeta(newRelativePath);
    if (!Exists(oldRelativePath, targetDirectory) || !Exists(oldMeta, targetDirectory))
        return false;
    // Both move or neither: a metadata move that fails takes the file back.
    bool fileMoved = false;
    try {
        // Records whether the first step succeeded, so that a false result and an exception from
        // the second step both lead to the way back below.
        fileMoved = FileUtility::MoveFile(oldRelativePath, newRelativePath, targetDirectory);
        if (fileMoved && FileUtility::MoveFile(oldMeta, newMeta, targetDirectory)) return true;
    } catch (const std::system_error& error) {
        Log::ErrorFormat("Cannot move cached file '{0}' to '{1}': {2}", oldRelativePath,
                         newRelativePath, error.code().message());
    }
    if (!fileMoved) return false;
    // Reached only when the file has moved and its metadata has not. The result is false whether
    // or not the way back works.
    try {
        if (!FileUtility::MoveFile(newRelativePath, oldRelativePath, targetDirectory))
            Log::ErrorFormat("Cannot move cached file '{0}' back to '{1}'", newRelativePath,
                             oldRelativePath);
    } catch (const std::system_error& error) {
        Log::ErrorFormat("Cannot move cached file '{0}' back to '{1}': {2}", newRelativePath,
                         oldRelativePath, error.code().message());
    }
    return false;
}

std::optional<std::string> Cache::GetCachedFilePathForUrl(std::string_view remoteUrl,
                                                          std::uint32_t version, bool& isUpToDate) {
    // Set before any return, so the caller never reads a stale value when nothing is found.
    isUpToDate = false;
    std::optional<AssetMetadata> metadata;
    const auto path = AssetsUtility::GetTemporaryCachePathForUrl(remoteUrl, metadata);
    if (!path || !metadata || !Exists(*path) || !Safe(*path)) return std::nullopt;
    // An older copy is still returned, with the flag left false: metadata version 3 against a
    // required 4 gives the path and false.
    if (metadata->fileVersion >= version) {
        isUpToDate = true;
        if (metadata->fileVersion != version) {
            Log::WarningFormat(
                "Cached resource for URL '{0}' version is higher than required. It can cause "
                "unexpected error in future updates.",
                remoteUrl);
        }
    }
    return path;
}

std::optional<Cache::TimePoint> Cache::GetLastAccessTimeToFile(std::string_view relativePath,
                                                               TargetDirectory targetDirectory) {
    if (!Safe(relativePath, targetDirectory)) return std::nullopt;
    return FileSystem::Current().LastAccessTime(
        FileUtility::GetGlobalPathToFile(relativePath, targetDirectory));
}

std::vector<std::string> Cache::GetFilesInDirectory(std::string_view relativePathToSearch) {
    std::vector<std::string> found;
    if (!Safe(relativePathToSearch)) return found;
    IFileSystem& files = FileSystem::Current();
    // A directory that does not exist lists nothing.
    const std::string directory =
        FileUtility::GetGlobalPathToFile(relativePathToSearch, Persistent);
    // Trailing separators are dropped so that joining adds exactly one: "tmp/" becomes "tmp".
    std::string prefix(relativePathToSearch);
    while (!prefix.empty() && (prefix.back() == '/' || prefix.back() == '\\')) prefix.pop_back();
    files.ReadFiles(directory, Meta, [&](std::string_view metaFile, std::string_view text) {
        if (text.empty()) return;
        const auto metadata = AssetMetadata::Parse(text);
        if (!metadata) return;
        std::string path;
        path.reserve(prefix.size() + metaFile.size() + metadata->fileExtension.size());
        path.append(prefix);
        path.push_back('/');
        // With prefix "tmp", metadata file "ab.meta" and recorded extension ".png", the path
        // becomes "tmp/ab.png". The cut relies on ReadFiles passing only names that end in the
        // suffix.
        path.append(metaFile.substr(0, metaFile.size() - Meta.size()));
        path.append(metadata->fileExtension);
        // The extension comes from the metadata's content, so the joined path has to be checked
        // again.
        if (!AssetsUtility::IsPathInsideRoot(path)) {
            AssetsUtility::ReportPathOutsideCache(path);
            return;
        }
        found.push_back(std::move(path));
    });
    return found;
}

void Cache::CleanUp(const AssetsConfigNode& config, TimePoint now) {
    std::unordered_set<std::string> configured;
    // A resource with variants contributes only those; its default variant does not protect a
    // file. Variants without a cache path are skipped.
    for (const AssetsResource& resource : config.resources) {
        if (resource.HasVariants()) {
            for (const AssetsResourceVariant& variant : resource.variants)
                if (auto path = AssetsUtility::GetVariantCachePath(resource, variant))
                    configured.insert(std::move(*path));
        } else if (auto path =
                       AssetsUtility::GetVariantCachePath(resource, resource.defaultVariant)) {
            configured.insert(std::move(*path));
        }
    }
    // The list is complete before the first deletion, so deleting cannot disturb the directory
    // walk. Paths are compared as exact text, so both sides must spell them alike.
    for (const std::string& path : GetFilesInDirectory(AssetsUtility::AssetBundlesDirectory)) {
        if (configured.contains(path)) continue;
        Log::InfoFormat("Removed undefined assets resource from the cache: {0}", path);
        DeleteFile(path, true);
    }
    const auto retention = config.TemporaryResourcesRetentionTimeSpan();
    for (const std::string& path : GetFilesInDirectory(AssetsUtility::TemporaryDirectory)) {
        const auto accessed = GetLastAccessTimeToFile(path);
        // A file exactly as old as the retention time is kept. One whose access time cannot be
        // found is deleted.
        if (accessed && now - *accessed <= retention) continue;
        Log::InfoFormat("Removed unused assets temporary file from the cache: {0}", path);
        // Passing false keeps the temporary directory even when its last file goes.
        DeleteFile(path, false);
    }
}

}  // namespace tessary
