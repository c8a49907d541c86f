#pragma once
// nginx on loopback, started through scripts/test-servers.sh, serving one directory over HTTP
// and HTTPS (certificate of the test CA). Stopped on destruction, and by its own watchdog when
// the process dies first.
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/servers/ServerScript.h"

namespace test_servers {

class NginxServer {
  public:
    // Throws std::runtime_error when nginx does not start.
    explicit NginxServer(std::filesystem::path root, int watchdogSeconds = 300);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    [[nodiscard]] int HttpPort() const noexcept { return httpPort_; }
    [[nodiscard]] int HttpsPort() const noexcept { return httpsPort_; }
    // The CA to trust for the HTTPS port (a copy of TestCertificates::Shared()'s).
    [[nodiscard]] const std::filesystem::path& CaFile() const noexcept { return caFile_; }
    [[nodiscard]] const std::filesystem::path& Root() const noexcept { return root_; }
    // "http://127.0.0.1:PORT/" + path (path without a leading slash).
    [[nodiscard]] std::string HttpUrl(std::string_view path) const;
    [[nodiscard]] std::string HttpsUrl(std::string_view path) const;

  private:
    ScratchDir state_{"zoofold-nginx"};
    std::filesystem::path root_;
    std::filesystem::path caFile_;
    int httpPort_ = 0;
    int httpsPort_ = 0;
};

}  // namespace test_servers
