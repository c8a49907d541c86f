/*
 * Creates an empty directory on construction and removes it with its contents on destruction, so
 * the path is valid only during the object's lifetime.
 */
#pragma once
// A directory of its own for one benchmark run, below the system's temporary directory, removed
// afterwards.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace bench_support {

class TempDirectory {
  public:
    explicit TempDirectory(std::string_view prefix) {
        static std::atomic<int> counter{0};
        // Process id plus counter keeps names apart: the third object in process 4242 with prefix
        // "x" gets "x-4242-2".
        path_ = std::filesystem::temp_directory_path() /
                (std::string(prefix) + "-" + std::to_string(::getpid()) + "-" +
                 std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDirectory() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace bench_support
