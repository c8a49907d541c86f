#include "tests/support/servers/FaultServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>

// The Debian build of cpp-httplib is not instrumented: ThreadSanitizer cannot see how its worker
// threads hand data to each other and reports races between them.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcpp-httplib.so\n";
}
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcpp-httplib.so\n";
}
#endif
#endif

namespace test_servers {

namespace {

constexpr std::size_t RedirectTargetSize = 1024;

std::size_t SizeParameter(const httplib::Request& request, const char* name, std::size_t fallback) {
    if (!request.has_param(name)) return fallback;
    return static_cast<std::size_t>(std::stoull(request.get_param_value(name)));
}

void SetSocketOptions(socket_t socket, bool reset) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    if (reset) {
        const linger abortive{1, 0};
        setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    }
}

}  // namespace

std::string FaultServer::PatternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xff);
    return bytes;
}

FaultServer::FaultServer(FaultServerOptions options) : options_(options) {
    if (options_.tls) {
        const TestCertificates& certificates = TestCertificates::Shared();
        caFile_ = certificates.caFile;
        server_ = std::make_unique<httplib::SSLServer>(certificates.certificate.c_str(),
                                                       certificates.key.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) throw std::runtime_error("fault server: invalid set-up");
    const bool reset = options_.resetConnections;
    server_->set_socket_options([reset](socket_t socket) { SetSocketOptions(socket, reset); });
    server_->set_keep_alive_max_count(100);
    Route();
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fault server: cannot bind to 127.0.0.1");
    listener_ = std::thread([this] {
        server_->listen_after_bind();
        listenerEnded_ = true;
    });
    // A stop before the listener runs would be missed.
    while (!server_->is_running() && !listenerEnded_) std::this_thread::yield();
    if (listenerEnded_) {
        listener_.join();
        throw std::runtime_error("fault server: cannot listen");
    }
    watchdog_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, options_.lifetime, [this] { return stopping_; });
        stopping_ = true;
        lock.unlock();
        wake_.notify_all();
        server_->stop();
    });
}

FaultServer::~FaultServer() {
    Stop();
}

void FaultServer::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    if (listener_.joinable()) listener_.join();
}

std::string FaultServer::Url(std::string_view pathAndQuery) const {
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           std::string(pathAndQuery);
}

std::filesystem::path FaultServer::CaFile() const {
    return caFile_;
}

bool FaultServer::Wait(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

void FaultServer::Route() {
    server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response& response) {
        if (++requests_ <= options_.maxRequests) return httplib::Server::HandlerResponse::Unhandled;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        response.status = 503;
        return httplib::Server::HandlerResponse::Handled;
    });
    server_->Get(R"(/file/(\d+))",
                 [](const httplib::Request& request, httplib::Response& response) {
                     response.set_content(PatternBytes(std::stoull(request.matches[1])),
                                          "application/octet-stream");
                 });
    server_->Get(
        R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            response.set_content("status " + std::string(request.matches[1]), "text/plain");
        });
    server_->Get(R"(/short/(\d+))",
                 [](const httplib::Request& request, httplib::Response& response) {
                     const std::size_t size = std::stoull(request.matches[1]);
                     response.set_content_provider(
                         size, "application/octet-stream",
                         [size](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             if (offset >= size / 2) return false;
                             const std::string half = PatternBytes(size / 2);
                             return sink.write(half.data() + offset, half.size() - offset);
                         });
                 });
    server_->Get(
        R"(/stall/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            const std::size_t size = std::stoull(request.matches[1]);
            const std::size_t after = std::min(size, SizeParameter(request, "after", 1024));
            response.set_content_provider(
                size, "application/octet-stream",
                [this, after](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset < after) {
                        const std::string head = PatternBytes(after);
                        return sink.write(head.data() + offset, head.size() - offset);
                    }
                    while (Wait(std::chrono::milliseconds(20)))
                        if (!sink.is_writable()) break;
                    return false;
                });
        });
    server_->Get(R"(/trickle/(\d+))", [this](const httplib::Request& request,
                                             httplib::Response& response) {
        const std::size_t size = std::stoull(request.matches[1]);
        const std::size_t chunk = std::max<std::size_t>(1, SizeParameter(request, "chunk", 64));
        const auto every = std::chrono::milliseconds(SizeParameter(request, "every", 50));
        response.set_content_provider(
            size, "application/octet-stream",
            [this, size, chunk, every](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset > 0 && !Wait(every)) return false;
                const std::string body = PatternBytes(size);
                return sink.write(body.data() + offset, std::min(chunk, size - offset));
            });
    });
    server_->Get(R"(/redirect/(\d+))",
                 [](const httplib::Request& request, httplib::Response& response) {
                     const int left = std::stoi(request.matches[1]);
                     if (left <= 0)
                         response.set_redirect("/file/" + std::to_string(RedirectTargetSize));
                     else
                         response.set_redirect("/redirect/" + std::to_string(left - 1));
                 });
    server_->Get("/loop", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/loop");
    });
    server_->Get("/to", [](const httplib::Request& request, httplib::Response& response) {
        response.set_redirect(request.get_param_value("url"));
    });
}

}  // namespace test_servers
