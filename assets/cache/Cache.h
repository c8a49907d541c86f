#pragma once
// The asset file cache in the persistent data directory: each cached file with its ".meta"
// file (version, content type, extension), version checks, moves, deletions and the clean-up of
// files no longer configured or no longer used. A file counts as cached only with its metadata.
// Paths that would leave the cache are refused: logged, treated as not cached, never touched.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "assets/cache/AssetMetadata.h"
#include "assets/config/AssetsConfigNode.h"
#include "framework/config/TargetDirectory.h"

namespace tessary {

// An operation that is not valid in the current state.
class InvalidOperationError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

class Cache {
  public:
    using TimePoint = std::chrono::system_clock::time_point;

    // Both the file and its ".meta" file exist.
    [[nodiscard]] static bool ContainsFile(std::string_view relativePath);
    // Cached, with a version at least `requiredVersion`.
    [[nodiscard]] static bool IsCachedVersionUpToDate(std::string_view relativePath,
                                                      std::uint32_t requiredVersion);
    // Writes the file's metadata, replacing any. Throws InvalidOperationError when the file does
    // not exist (or its path is refused).
    static void CreateFileMeta(std::string_view relativePath, std::uint32_t version,
                               std::optional<std::string> mimeType, std::string_view fileExtension);
    // Nothing when the file is missing, unreadable or not metadata.
    [[nodiscard]] static std::optional<AssetMetadata> LoadFileMeta(
        std::string_view fileMetaPath,
        TargetDirectory targetDirectory = TargetDirectory::PersistentDataPath);

    // Deletes the file and its metadata (also the metadata named without the file's extension);
    // failures are logged and skipped.
    static void DeleteFile(std::string_view relativePath, bool deleteEmptyParentDirectories);
    // Deletes the file alone, when it exists.
    static void DeleteExistedFile(std::string_view relativePath);
    // Removes `relativePath` and its parents while they are empty directories; never the root.
    static void RemoveEmptyParentDirectories(
        std::string_view relativePath,
        TargetDirectory targetDirectory = TargetDirectory::PersistentDataPath);
    // Moves a cached file with its metadata: both or neither. Nothing unless both exist, nor when
    // either destination is occupied or a move fails (logged). True when both moved.
    static bool MoveFile(std::string_view oldRelativePath, std::string_view newRelativePath,
                         TargetDirectory targetDirectory = TargetDirectory::PersistentDataPath);

    // The cached temporary file for a URL (also when out of date), or nothing.
    [[nodiscard]] static std::optional<std::string> GetCachedFilePathForUrl(
        std::string_view remoteUrl, std::uint32_t version, bool& isUpToDate);
    [[nodiscard]] static std::optional<TimePoint> GetLastAccessTimeToFile(
        std::string_view relativePath,
        TargetDirectory targetDirectory = TargetDirectory::PersistentDataPath);
    // Every cached file below the directory, from its metadata: the metadata's path less
    // ".meta", plus the recorded extension. The files themselves need not exist.
    [[nodiscard]] static std::vector<std::string> GetFilesInDirectory(
        std::string_view relativePathToSearch);

    // Deletes cached resources that no configured variant uses, and temporary files not
    // accessed within the retention duration before `now`.
    static void CleanUp(const AssetsConfigNode& config,
                        TimePoint now = std::chrono::system_clock::now());
};

}  // namespace tessary
