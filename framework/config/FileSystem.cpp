/*
 * Carries file work down to POSIX calls and lets the running engine swap the object that does it.
 * Callers take the active file system or package reader from FileSystem, which falls back to
 * shared defaults when FileSystemState holds none. Most failures leave as std::system_error with
 * the errno value, while an absent file gives an empty or false result. The directory walks are
 * more lenient and pass over what they cannot open.
 */
#include "framework/config/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "framework/config/EngineState.h"

namespace tessary {

namespace {

// Takes the error as a number so that a caller can pass one of its own, as Rename does with
// ENOENT. The generic category keeps it comparable with errno values, which
// FileUtility::IsDiskFullOrFileInUse relies on.
[[noreturn]] void ThrowErrno(int error, const std::string& what, const std::string& path) {
    throw std::system_error(error, std::generic_category(), what + " '" + path + "'");
}

// A null pointer means the default object. FileSystem tests for it on each call, so a replacement
// takes effect at once.
struct FileSystemState {
    std::shared_ptr<IFileSystem> fileSystem;
    std::shared_ptr<IPackageReader> packageReader;
};

// Closes a descriptor on every path out of a function.
class Descriptor {
  public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int Get() const noexcept { return fd_; }
    // Closes now and reports the result.
    int Close() noexcept {
        const int result = ::close(fd_);
        // The number is given up even when close failed, so that the destructor does not close it
        // a second time.
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

}  // namespace

// Follows symbolic links: a link to a regular file counts, a dangling one does not. A failed stat,
// for whatever reason, reads as false.
bool PosixFileSystem::IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PosixFileSystem::IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PosixFileSystem::IsSymbolicLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool PosixFileSystem::IsEmptyDirectory(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

std::optional<std::string> PosixFileSystem::ReadFile(const std::string& path) {
    // O_NONBLOCK: something other than a file (a pipe) must not stall the reader.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        ThrowErrno(errno, "Cannot open", path);
    }
    // Small files (metadata, patches) take one read: a short read ends a regular file. Only a
    // file that fills the first buffer is checked and read on by its size.
    constexpr std::size_t FirstRead = 4096;
    std::string data(FirstRead, '\0');
    std::size_t filled = 0;
    bool checked = false;
    while (true) {
        const ssize_t got = ::read(fd.Get(), data.data() + filled, data.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            // A directory opens read-only without error and fails only here with EISDIR; EAGAIN
            // comes from a pipe whose writer has sent nothing yet. Neither is a regular file,
            // hence no value instead of an exception.
            if (errno == EISDIR || errno == EAGAIN) return std::nullopt;
            ThrowErrno(errno, "Cannot read", path);
        }
        filled += static_cast<std::size_t>(got);
        if (got == 0 || filled < data.size()) break;
        if (!checked) {
            struct stat info {};
            if (::fstat(fd.Get(), &info) != 0) ThrowErrno(errno, "Cannot read", path);
            if (!S_ISREG(info.st_mode)) return std::nullopt;
            checked = true;
            // The extra byte lets the last read come back short and end the loop. With 10000 bytes
            // on disk the first read takes 4096, the buffer becomes max(10001, 8192) = 10001, and
            // the second read takes 5904, which leaves it one byte short of full. A file that
            // grows meanwhile is met by the doubling below.
            data.resize(
                std::max<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, data.size() * 2));
        } else {
            data.resize(data.size() * 2);
        }
    }
    data.resize(filled);
    return data;
}

// The old content is gone as soon as the open succeeds, so a later failure leaves a shortened
// file. Callers that must keep it write to another name and rename, as WriteBytes in FileUtility
// does.
void PosixFileSystem::WriteFile(const std::string& path, std::string_view data) {
    Descriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.Get() < 0) ThrowErrno(errno, "Cannot create", path);
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t put = ::write(fd.Get(), data.data() + written, data.size() - written);
        if (put < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno, "Cannot write", path);
        }
        written += static_cast<std::size_t>(put);
    }
    // Some file systems report a failed write only on close, so the result is checked here and not
    // left to the destructor, which would drop it.
    if (fd.Close() != 0) ThrowErrno(errno, "Cannot write", path);
}

void PosixFileSystem::CreateDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) throw std::system_error(error, "Cannot create directory '" + path + "'");
}

void PosixFileSystem::Rename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return;
    if (errno != EXDEV) ThrowErrno(errno, "Cannot move", from);
    // Another file system: copy, then remove the source.
    const auto data = ReadFile(from);
    if (!data) ThrowErrno(ENOENT, "Cannot move", from);
    // The source is removed only after the copy has been written and closed; a failed write throws
    // before that and leaves the source in place.
    WriteFile(to, *data);
    RemoveFile(from);
}

bool PosixFileSystem::RemoveFile(const std::string& path) {
    struct stat info {};
    // lstat, so that a symbolic link is removed itself and its target is left alone.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        ThrowErrno(errno, "Cannot delete", path);
    }
    if (S_ISDIR(info.st_mode)) ThrowErrno(EISDIR, "Cannot delete", path);
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT) return false;
        ThrowErrno(errno, "Cannot delete", path);
    }
    return true;
}

bool PosixFileSystem::RemoveDirectory(const std::string& path) {
    // rmdir refuses a directory that still has entries, so that case throws and its content stays.
    if (::rmdir(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    ThrowErrno(errno, "Cannot delete directory", path);
}

// Walks the tree with a stack of relative paths instead of recursion. The result is not sorted: it
// follows the order of readdir and the last-in, first-out stack.
std::vector<std::string> PosixFileSystem::FindFiles(const std::string& directory,
                                                    std::string_view suffix) {
    std::vector<std::string> found;
    std::vector<std::string> pending{std::string()};  // relative directories still to read
    std::string full;
    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        full = directory;
        if (!relative.empty()) {
            full.push_back('/');
            full.append(relative);
        }
        DIR* dir = ::opendir(full.c_str());
        if (dir == nullptr) continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            unsigned char type = entry->d_type;
            // Some file systems leave the type out of the entry, so it is looked up then. DT_LNK
            // stands here for whatever is neither a directory nor a regular file, all of which is
            // passed over below.
            if (type == DT_UNKNOWN) {
                struct stat info {};
                const std::string child = full + "/" + std::string(name);
                if (::lstat(child.c_str(), &info) != 0) continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
            }
            std::string childRelative;
            childRelative.reserve(relative.size() + 1 + name.size());
            if (!relative.empty()) {
                childRelative.append(relative);
                childRelative.push_back('/');
            }
            childRelative.append(name);
            if (type == DT_DIR) {
                pending.push_back(std::move(childRelative));
            } else if (type == DT_REG && name.size() >= suffix.size() &&
                       name.substr(name.size() - suffix.size()) == suffix) {
                found.push_back(std::move(childRelative));
            }
        }
        ::closedir(dir);
    }
    return found;
}

// The list is complete before the first visit, so the visitor may change the tree. An exception
// from the visitor is not caught, as visit runs outside the try block.
void IFileSystem::ReadFiles(const std::string& directory, std::string_view suffix,
                            const FileVisitor& visit) {
    for (const std::string& relative : FindFiles(directory, suffix)) {
        std::optional<std::string> data;
        try {
            data = ReadFile(directory + "/" + relative);
        } catch (const std::system_error&) {
            continue;
        }
        if (data) visit(relative, *data);
    }
}

// Walks and reads in one pass, so visit runs while a directory is still open and partly read,
// unlike in the base class version.
void PosixFileSystem::ReadFiles(const std::string& directory, std::string_view suffix,
                                const FileVisitor& visit) {
    const int root = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return;
    Descriptor rootFd(root);
    std::vector<std::string> pending{std::string()};
    std::string buffer(4096, '\0');
    std::string childRelative;
    // Directory entries are read straight from the descriptor: no stream set-up per directory.
    alignas(struct dirent64) char entries[16384];
    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        const int fd = relative.empty() ? root
                                        : ::openat(root, relative.c_str(),
                                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // The root belongs to rootFd and is needed for each later openat; -1 makes this owner
        // close nothing in that case.
        Descriptor dirFd(fd == root ? -1 : fd);
        while (true) {
            const ssize_t length = ::getdents64(fd, entries, sizeof entries);
            if (length <= 0) break;
            for (ssize_t offset = 0; offset < length;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(entries + offset);
                // Records vary in length, so d_reclen leads to the next one. The step comes before
                // the continue statements below, which would otherwise repeat the same record for
                // ever.
                offset += entry->d_reclen;
                const std::string_view name(entry->d_name);
                if (name == "." || name == "..") continue;
                unsigned char type = entry->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat info {};
                    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
                    type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
                }
                childRelative.assign(relative);
                if (!relative.empty()) childRelative.push_back('/');
                childRelative.append(name);
                if (type == DT_DIR) {
                    pending.push_back(childRelative);
                    continue;
                }
                if (type != DT_REG || name.size() < suffix.size() ||
                    name.substr(name.size() - suffix.size()) != suffix)
                    continue;
                const int file =
                    ::openat(fd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
                if (file < 0) continue;
                Descriptor fileFd(file);
                std::size_t filled = 0;
                bool failed = false;
                while (true) {
                    // The buffer keeps its grown size for later files. From 4096 bytes, a
                    // 10000-byte file doubles it twice to 16384, and the third read takes the last
                    // 1808 bytes and comes back short.
                    if (filled == buffer.size()) buffer.resize(buffer.size() * 2);
                    const ssize_t got =
                        ::read(file, buffer.data() + filled, buffer.size() - filled);
                    if (got < 0) {
                        if (errno == EINTR) continue;
                        failed = true;
                        break;
                    }
                    filled += static_cast<std::size_t>(got);
                    // A short read ends a regular file.
                    if (got == 0 || filled < buffer.size()) break;
                }
                // The view ends at filled, since the rest of the buffer may still hold bytes of an
                // earlier file.
                if (!failed) visit(childRelative, std::string_view(buffer.data(), filled));
            }
        }
    }
}

std::optional<std::chrono::system_clock::time_point> PosixFileSystem::LastAccessTime(
    const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // The cast below drops the fraction where the clock's tick is coarser than a nanosecond.
    const auto sinceEpoch =
        std::chrono::seconds(info.st_atim.tv_sec) + std::chrono::nanoseconds(info.st_atim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
}

bool DirectoryPackageReader::CanOpen(const std::string& path) {
    // A path inside a package archive names no plain file, so it is turned down first. Other paths
    // go through FileSystem::Current, so a replaced file system also serves the package.
    if (path.starts_with("jar:")) return false;
    return FileSystem::Current().IsFile(path);
}

std::optional<std::string> DirectoryPackageReader::Read(const std::string& path) {
    if (path.starts_with("jar:")) return std::nullopt;
    return FileSystem::Current().ReadFile(path);
}

// The reference does not keep the object alive: do not hold it across a call to Set, which may
// release the object.
IFileSystem& FileSystem::Current() {
    static PosixFileSystem posix;
    auto& state = EngineState<FileSystemState>();
    return state.fileSystem ? *state.fileSystem : posix;
}

IPackageReader& FileSystem::Package() {
    static DirectoryPackageReader directory;
    auto& state = EngineState<FileSystemState>();
    return state.packageReader ? *state.packageReader : directory;
}

void FileSystem::Set(std::shared_ptr<IFileSystem> fileSystem) {
    EngineState<FileSystemState>().fileSystem = std::move(fileSystem);
}

void FileSystem::SetPackageReader(std::shared_ptr<IPackageReader> reader) {
    EngineState<FileSystemState>().packageReader = std::move(reader);
}

}  // namespace tessary
