#pragma once
// A misbehaving web server on loopback for download tests (cpp-httplib), plain or TLS with the
// test CA. Paths:
//   /file/N                 N bytes of a fixed pattern (see PatternBytes)
//   /status/C               status C with a short text body
//   /short/N                announces N bytes, sends half, closes (a reset with resetConnections)
//   /stall/N?after=B        announces N bytes, sends B (default 1024), then sends nothing more
//                           until the server stops
//   /trickle/N?chunk=K&every=MS   N bytes, K at a time, one chunk every MS milliseconds
//   /redirect/N             a chain of N redirects ending at /file/1024
//   /loop                   redirects to itself
//   /to?url=U               redirects to U (POST: with ?status=C, 302 by default)
//   /echo?status=C          any method: the method, the request headers ("Name: value") and,
//                           after a blank line, the body, as text; status C (default 200)
// It stops on destruction, after its lifetime, or after MaxRequests requests.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/servers/ServerScript.h"

namespace httplib {
class Server;
}

namespace test_servers {

struct FaultServerOptions {
    bool tls = false;
    // Instead of the paths above, every request gets the head and half of the announced body
    // (N of /short/N, else 100000 bytes) and then a connection reset. Plain only.
    bool resetConnections = false;
    std::chrono::milliseconds lifetime{std::chrono::minutes(2)};
    std::size_t maxRequests = 10000;
};

class FaultServer {
  public:
    explicit FaultServer(FaultServerOptions options = {});
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    [[nodiscard]] int Port() const noexcept { return port_; }
    // scheme://127.0.0.1:PORT + pathAndQuery (which starts with "/").
    [[nodiscard]] std::string Url(std::string_view pathAndQuery) const;
    // The CA that signed the TLS certificate (TestCertificates::Shared()); empty for a plain
    // server.
    [[nodiscard]] std::filesystem::path CaFile() const;
    [[nodiscard]] std::size_t Requests() const noexcept { return requests_.load(); }
    // Connections that have sent a request so far.
    [[nodiscard]] std::size_t Connections() const;
    // Ends stalls and trickles and stops listening. Idempotent.
    void Stop();

    // The body of /file/N.
    [[nodiscard]] static std::string PatternBytes(std::size_t size);

  private:
    void StartHttpServer();
    void StartResetListener();
    void ServeResets(int listening);
    void Route();
    // Waits up to `duration`; false once the server is stopping.
    bool Wait(std::chrono::milliseconds duration);

    FaultServerOptions options_;
    std::filesystem::path caFile_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::atomic<std::size_t> requests_{0};
    std::set<int> clientPorts_;  // guarded by mutex_
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> listenerEnded_{false};
    std::thread listener_;
    std::thread watchdog_;
};

}  // namespace test_servers
