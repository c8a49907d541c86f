/*
 * Turns a relative path and a target directory into a full path and runs the file operation there.
 * Streaming assets are read through the package reader and refuse the write, move, delete and
 * create calls with a logged error; other targets use the engine's current file system. Reads
 * share ReadBytes and writes share WriteBytes, so text and binary calls differ only in the type
 * they carry. A full disk or a busy file mostly becomes a false or empty result, while other
 * system errors are thrown.
 */
#include "framework/config/FileUtility.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "framework/config/ConfigLog.h"
#include "framework/config/FileSystem.h"
#include "framework/util/Application.h"

namespace tessary {

namespace {

constexpr const char* StreamingAssetsWriteError = "You can't write to Streaming assets in runtime!";
constexpr const char* StreamingAssetsModifyError = "You can't modify Streaming Assets in runtime!";

// Without a running engine the answer is false, so tools resolve streaming assets to a plain
// directory.
bool IsAndroid() {
    engine::Engine* running = engine::Engine::Current();
    return running != nullptr && running->App().Platform() == engine::RuntimePlatform::Android;
}

// A bare name such as notes.txt gives an empty string and "/" gives itself; WriteBytes rejects
// both.
std::string ParentOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// Runs `operation`; a full disk or a file in use makes it a no-op that returns false.
template <class F>
bool Swallowing(F&& operation) {
    // Steps finished before the failure are not undone, so an operation must clean up after
    // itself, as the one in WriteBytes does.
    try {
        operation();
        return true;
    } catch (const std::system_error& error) {
        if (FileUtility::IsDiskFullOrFileInUse(error.code())) return false;
        throw;
    }
}

std::optional<std::string> ReadBytes(std::string_view relativePath, TargetDirectory target) {
    const std::string path = FileUtility::GetGlobalPathToFile(relativePath, target);
    if (target == TargetDirectory::StreamingAssets) {
        IPackageReader& package = FileSystem::Package();
        if (package.CanOpen(path)) return package.Read(path);
        // An Android application may be split into several packages, with the assets in the base
        // one, so the same entry is tried there next.
        const std::string base = FileUtility::GetBasePackagePath(path);
        if (base != path && package.CanOpen(base)) return package.Read(base);
        return std::nullopt;
    }
    std::optional<std::string> data;
    // A file in use leaves data empty, so the caller sees the same result as for a missing file.
    Swallowing([&] { data = FileSystem::Current().ReadFile(path); });
    return data;
}

bool WriteBytes(std::string_view relativePath, std::string_view data, TargetDirectory target) {
    if (target == TargetDirectory::StreamingAssets) {
        ConfigLog::Error(StreamingAssetsWriteError);
        return false;
    }
    const std::string path = FileUtility::GetGlobalPathToFile(relativePath, target);
    const std::string parent = ParentOf(path);
    if (parent.empty() || parent == path) {
        ConfigLog::Error("Can't get parent directory of target path " + path);
        return false;
    }
    IFileSystem& files = FileSystem::Current();
    // Written beside the target and renamed over it, so a failed write leaves the old file.
    const std::string temporary = path + ".tmp";
    return Swallowing([&] {
        if (!files.IsDirectory(parent)) files.CreateDirectories(parent);
        // A leftover temporary, or a link planted in its place, goes first: it is never written
        // through.
        files.RemoveFile(temporary);
        try {
            files.WriteFile(temporary, data);
            // Both names lie in the same directory, so this is normally a rename within one file
            // system, which replaces the target in one step.
            files.Rename(temporary, path);
        } catch (...) {
            // A failure of the cleanup itself is dropped so that the rethrow below carries the
            // first error, which decides in Swallowing between false and an exception.
            try {
                files.RemoveFile(temporary);
            } catch (const std::system_error&) {
            }
            throw;
        }
    });
}

}  // namespace

std::string FileUtility::GetRootPath(TargetDirectory targetDirectory) {
    switch (targetDirectory) {
        case TargetDirectory::Global:
            return std::string();
        case TargetDirectory::DataPath:
            return Application::DataPath();
        case TargetDirectory::PersistentDataPath:
            return Application::PersistentDataPath();
        case TargetDirectory::Cache:
            return Application::TemporaryCachePath();
        case TargetDirectory::StreamingAssets:
            // The result starts with "jar:", which DirectoryPackageReader refuses, so relative
            // asset paths on Android are found only through a reader set with SetPackageReader.
            if (IsAndroid()) return "jar:file://" + Application::DataPath() + "!/assets";
            return Application::StreamingAssetsPath();
    }
    // Reached only by a value outside the enumeration.
    throw std::out_of_range("targetDirectory");
}

std::string FileUtility::GetGlobalPathToFile(std::string_view relativeFilePath,
                                             TargetDirectory targetDirectory) {
    if (targetDirectory == TargetDirectory::Global) return std::string(relativeFilePath);
    const std::string root = GetRootPath(targetDirectory);
    if (root.empty()) return std::string(relativeFilePath);
    if (relativeFilePath.empty()) return root;
    // A rooted second part replaces the root, as the platform's path join does.
    if (relativeFilePath.front() == '/') return std::string(relativeFilePath);
    // The separator is added only when the root lacks one: "/data" and "/data/" both turn
    // "a/b.json" into "/data/a/b.json".
    std::string path = root;
    if (path.back() != '/') path.push_back('/');
    path.append(relativeFilePath);
    return path;
}

bool FileUtility::FileExists(std::string_view relativePath, TargetDirectory targetDirectory) {
    const std::string path = GetGlobalPathToFile(relativePath, targetDirectory);
    if (targetDirectory == TargetDirectory::StreamingAssets) {
        IPackageReader& package = FileSystem::Package();
        // Tries the same two places in the same order as ReadBytes. Change them together, or a
        // file reported here may not be readable.
        if (package.CanOpen(path)) return true;
        const std::string base = GetBasePackagePath(path);
        return base != path && package.CanOpen(base);
    }
    return FileSystem::Current().IsFile(path);
}

bool FileUtility::DirectoryExists(std::string_view relativeDirectory,
                                  TargetDirectory targetDirectory) {
    return FileSystem::Current().IsDirectory(
        GetGlobalPathToFile(relativeDirectory, targetDirectory));
}

std::optional<std::string> FileUtility::ReadTextFile(std::string_view relativePath,
                                                     TargetDirectory targetDirectory) {
    // The bytes are returned as stored, without decoding or changed line ends.
    return ReadBytes(relativePath, targetDirectory);
}

std::optional<std::vector<std::uint8_t>> FileUtility::ReadBinaryFile(
    std::string_view relativePath, TargetDirectory targetDirectory) {
    auto data = ReadBytes(relativePath, targetDirectory);
    if (!data) return std::nullopt;
    return std::vector<std::uint8_t>(data->begin(), data->end());
}

bool FileUtility::WriteTextFile(std::string_view relativePath, std::string_view data,
                                TargetDirectory targetDirectory) {
    return WriteBytes(relativePath, data, targetDirectory);
}

bool FileUtility::WriteBinaryFile(std::string_view relativePath, std::span<const std::uint8_t> data,
                                  TargetDirectory targetDirectory) {
    return WriteBytes(relativePath,
                      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                      targetDirectory);
}

bool FileUtility::MoveFile(std::string_view oldRelativePath, std::string_view newRelativePath,
                           TargetDirectory targetDirectory) {
    if (targetDirectory == TargetDirectory::StreamingAssets) {
        ConfigLog::Error(StreamingAssetsModifyError);
        return false;
    }
    IFileSystem& files = FileSystem::Current();
    const std::string from = GetGlobalPathToFile(oldRelativePath, targetDirectory);
    const std::string to = GetGlobalPathToFile(newRelativePath, targetDirectory);
    if (!files.IsFile(from)) return false;
    // A rename would silently replace a file at the target, so an occupied path is refused first.
    // A missing source returned false above without a log line.
    if (files.IsFile(to) || files.IsDirectory(to)) {
        ConfigLog::Error("Cannot move file to the occupied path.");
        return false;
    }
    return Swallowing([&] {
        const std::string parent = ParentOf(to);
        if (!parent.empty() && !files.IsDirectory(parent)) files.CreateDirectories(parent);
        files.Rename(from, to);
    });
}

bool FileUtility::DeleteFile(std::string_view relativePath, TargetDirectory targetDirectory) {
    if (targetDirectory == TargetDirectory::StreamingAssets) {
        ConfigLog::Error(StreamingAssetsModifyError);
        return false;
    }
    // Not wrapped in Swallowing: false here means that there was nothing to delete, and a busy
    // file is thrown like other failures.
    return FileSystem::Current().RemoveFile(GetGlobalPathToFile(relativePath, targetDirectory));
}

bool FileUtility::CreateDirectory(std::string_view relativePath, TargetDirectory targetDirectory) {
    if (targetDirectory == TargetDirectory::StreamingAssets) {
        ConfigLog::Error(StreamingAssetsModifyError);
        return false;
    }
    const std::string path = GetGlobalPathToFile(relativePath, targetDirectory);
    // A directory that already exists counts as success.
    return Swallowing([&] { FileSystem::Current().CreateDirectories(path); });
}

std::string FileUtility::GetBasePackagePath(std::string_view path) {
    // Swaps the package's file name for "base" and keeps the rest. In
    // "/app/split_x.apk!/assets/a.json" the extension is found at 12 and the slash before it at 4,
    // so the name is "split_x" and the result "/app/base.apk!/assets/a.json". A path that does not
    // fit comes back unchanged, which callers detect by comparing and then skip the second lookup.
    const auto apk = path.rfind(".apk");
    if (apk == std::string_view::npos) return std::string(path);
    const auto slash = path.rfind('/', apk);
    if (slash == std::string_view::npos) return std::string(path);
    const std::string_view name = path.substr(slash + 1, apk - slash - 1);
    if (name.empty()) return std::string(path);
    // One character outside this set, such as a hyphen, leaves the whole path as it was.
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!allowed) return std::string(path);
    }
    std::string result(path.substr(0, slash + 1));
    result.append("base");
    result.append(path.substr(apk));
    return result;
}

bool FileUtility::IsDiskFullOrFileInUse(const std::error_code& error) noexcept {
    // The same number can mean something else in another category, so only the two that carry
    // errno values on POSIX systems are compared.
    if (error.category() != std::generic_category() && error.category() != std::system_category())
        return false;
    switch (error.value()) {
        case ENOSPC:
        // An exhausted disk quota counts as a full disk.
        case EDQUOT:
        case EBUSY:
        case ETXTBSY:
            return true;
        default:
            return false;
    }
}

}  // namespace tessary
