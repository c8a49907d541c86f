#pragma once
// The file-system seam under FileUtility: the real POSIX file system by default, replaceable per
// running engine so that tests can inject failures (a full disk, a file in use). Paths are
// absolute (or relative to the working directory); failures are thrown as std::system_error
// carrying the errno value.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// File operations on absolute paths, as FileUtility and the stores use them.
class IFileSystem {
  public:
    virtual ~IFileSystem() = default;

    [[nodiscard]] virtual bool IsFile(const std::string& path) = 0;
    [[nodiscard]] virtual bool IsDirectory(const std::string& path) = 0;
    // A symbolic link itself (not followed), whatever it points to.
    [[nodiscard]] virtual bool IsSymbolicLink(const std::string& path) = 0;
    // A directory without entries.
    [[nodiscard]] virtual bool IsEmptyDirectory(const std::string& path) = 0;
    // The file's bytes; nullopt when there is no regular file at `path`.
    [[nodiscard]] virtual std::optional<std::string> ReadFile(const std::string& path) = 0;
    // Creates or truncates the file and writes `data`; a symbolic link at `path` is not written
    // through (ELOOP).
    virtual void WriteFile(const std::string& path, std::string_view data) = 0;
    virtual void CreateDirectories(const std::string& path) = 0;
    // Renames `from` to `to`, replacing a file at `to`.
    virtual void Rename(const std::string& from, const std::string& to) = 0;
    // Removes a regular file; false when there is none. A directory is an error (EISDIR).
    virtual bool RemoveFile(const std::string& path) = 0;
    // Removes an empty directory; false when there is none.
    virtual bool RemoveDirectory(const std::string& path) = 0;
    // The regular files below `directory` (at any depth, symbolic links not followed) whose
    // names end with `suffix`, relative to `directory`, separated by "/".
    [[nodiscard]] virtual std::vector<std::string> FindFiles(const std::string& directory,
                                                             std::string_view suffix) = 0;
    // The same files with their contents: `visit(relativePath, bytes)` for each one that could
    // be read (the others are skipped). The bytes are valid during the call only.
    using FileVisitor = std::function<void(std::string_view, std::string_view)>;
    virtual void ReadFiles(const std::string& directory, std::string_view suffix,
                           const FileVisitor& visit);
    [[nodiscard]] virtual std::optional<std::chrono::system_clock::time_point> LastAccessTime(
        const std::string& path) = 0;
};

// Reads files packed inside the application package.
class IPackageReader {
  public:
    virtual ~IPackageReader() = default;
    [[nodiscard]] virtual bool CanOpen(const std::string& path) = 0;
    [[nodiscard]] virtual std::optional<std::string> Read(const std::string& path) = 0;
};

// The real file system through POSIX calls.
class PosixFileSystem final : public IFileSystem {
  public:
    [[nodiscard]] bool IsFile(const std::string& path) override;
    [[nodiscard]] bool IsDirectory(const std::string& path) override;
    [[nodiscard]] bool IsSymbolicLink(const std::string& path) override;
    [[nodiscard]] bool IsEmptyDirectory(const std::string& path) override;
    [[nodiscard]] std::optional<std::string> ReadFile(const std::string& path) override;
    void WriteFile(const std::string& path, std::string_view data) override;
    void CreateDirectories(const std::string& path) override;
    void Rename(const std::string& from, const std::string& to) override;
    bool RemoveFile(const std::string& path) override;
    bool RemoveDirectory(const std::string& path) override;
    [[nodiscard]] std::vector<std::string> FindFiles(const std::string& directory,
                                                     std::string_view suffix) override;
    // Reads each file relative to its directory's descriptor, through one reused buffer.
    void ReadFiles(const std::string& directory, std::string_view suffix,
                   const FileVisitor& visit) override;
    [[nodiscard]] std::optional<std::chrono::system_clock::time_point> LastAccessTime(
        const std::string& path) override;
};

// The package as a plain directory (desktop builds); package paths ("jar:...") cannot be opened.
class DirectoryPackageReader final : public IPackageReader {
  public:
    [[nodiscard]] bool CanOpen(const std::string& path) override;
    [[nodiscard]] std::optional<std::string> Read(const std::string& path) override;
};

// The seam's static face: the file system and package reader of the running engine.
class FileSystem {
  public:
    // The running engine's file system (the POSIX one unless replaced).
    [[nodiscard]] static IFileSystem& Current();
    [[nodiscard]] static IPackageReader& Package();
    // Replaces the running engine's file system or package reader; null restores the default.
    static void Set(std::shared_ptr<IFileSystem> fileSystem);
    static void SetPackageReader(std::shared_ptr<IPackageReader> reader);
};

}  // namespace tessary
