/*
 * Keeps one nginx running for the lifetime of an object by calling the server script twice, with
 * start in the constructor and stop in the destructor. Both calls must name the same state
 * directory, which lies inside the object's own scratch directory. The ports and the CA path are
 * read from the script's output, and the URL builders use those ports.
 */
#include "tests/support/servers/NginxServer.h"

#include <filesystem>
#include <utility>

namespace test_servers {

NginxServer::NginxServer(std::filesystem::path root, int watchdogSeconds) : root_(std::move(root)) {
    // The script keeps certificates it finds: nginx then shares the process's test CA.
    const TestCertificates& certificates = TestCertificates::Shared();
    const std::filesystem::path state = state_.Path() / "state";
    std::filesystem::create_directories(state);
    for (const char* name : {"ca.pem", "ca.key", "server.pem", "server.key"})
        std::filesystem::copy_file(certificates.caFile.parent_path() / name, state / name);
    const auto values =
        RunServerScript({"start", state.string(), root_.string(), std::to_string(watchdogSeconds)});
    httpPort_ = std::stoi(values.at("http_port"));
    httpsPort_ = std::stoi(values.at("https_port"));
    caFile_ = values.at("ca_file");
}

NginxServer::~NginxServer() {
    // Destructors are noexcept by default, so an exception from the script that got out of here
    // would end the process.
    try {
        (void)RunServerScript({"stop", (state_.Path() / "state").string()});
    } catch (...) {
        // The watchdog stops it.
    }
}

std::string NginxServer::HttpUrl(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(httpPort_) + "/" + std::string(path);
}

std::string NginxServer::HttpsUrl(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(httpsPort_) + "/" + std::string(path);
}

}  // namespace test_servers
