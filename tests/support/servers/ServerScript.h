#pragma once
// Shared pieces of the local test servers: a scratch directory, and the server script
// (scripts/test-servers.sh) that starts nginx and makes the test CA and certificates.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test_servers {

// A fresh directory below the system's temporary directory, removed on destruction.
class ScratchDir {
  public:
    explicit ScratchDir(std::string_view prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }

  private:
    std::filesystem::path path_;
};

// Runs the server script with `arguments` and returns its "key=value" output lines. Throws
// std::runtime_error with the script's output when it fails.
std::map<std::string, std::string> RunServerScript(const std::vector<std::string>& arguments);

// The test CA and a server certificate for 127.0.0.1 and localhost, made in `directory`.
struct TestCertificates {
    explicit TestCertificates(const std::filesystem::path& directory);
    // One set for the whole process, so that every server of a test is trusted through one CA.
    static const TestCertificates& Shared();
    std::filesystem::path caFile;
    std::filesystem::path certificate;
    std::filesystem::path key;
};

}  // namespace test_servers
