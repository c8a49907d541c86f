/*
 * Serves deliberately broken or slow HTTP responses on a loopback port that the system picks. The
 * constructor starts either a cpp-httplib server with the handlers from Route or a raw socket loop
 * that resets connections, and then a watchdog thread. Shutdown runs through stopping_, guarded by
 * mutex_ and announced on wake_: Stop, the end of the lifetime and, on the HTTP server, a request
 * over the limit set it. The watchdog then stops the HTTP server, while waiting handlers and the
 * reset loop notice the flag themselves.
 */
#include "tests/support/servers/FaultServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace test_servers {

namespace {

constexpr std::size_t RedirectTargetSize = 1024;

std::size_t SizeParameter(const httplib::Request& request, const char* name, std::size_t fallback) {
    if (!request.has_param(name)) return fallback;
    return static_cast<std::size_t>(std::stoull(request.get_param_value(name)));
}

}  // namespace

std::string FaultServer::PatternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // The i / 251 term breaks the 256-byte cycle of i * 31: byte 0 is 0, but byte 256 is 1 (7936 +
    // 1, low eight bits). A byte depends on its index alone, so a shorter pattern is a prefix of a
    // longer one, and a partial response matches the start of /file/N.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xff);
    return bytes;
}

FaultServer::FaultServer(FaultServerOptions options) : options_(options) {
    if (options_.tls && options_.resetConnections)
        throw std::invalid_argument("fault server: resets are served over plain HTTP only");
    if (options_.resetConnections) {
        StartResetListener();
    } else {
        StartHttpServer();
    }
    watchdog_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, options_.lifetime, [this] { return stopping_; });
        // Also set when the lifetime has run out, so that stalled and trickling handlers end; the
        // HTTP server cannot finish stopping while its workers are still inside them.
        stopping_ = true;
        lock.unlock();
        wake_.notify_all();
        if (server_) server_->stop();
    });
}

void FaultServer::StartHttpServer() {
    if (options_.tls) {
        const TestCertificates& certificates = TestCertificates::Shared();
        caFile_ = certificates.caFile;
        server_ = std::make_unique<httplib::SSLServer>(certificates.certificate.c_str(),
                                                       certificates.key.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) throw std::runtime_error("fault server: invalid set-up");
    server_->set_tcp_nodelay(true);
    // An idle kept-alive connection holds a worker until this time-out, also when stopping.
    server_->set_keep_alive_timeout(1);
    server_->set_keep_alive_max_count(100);
    Route();
    // Bound before the thread starts, so port_ is final and Url is valid once the constructor
    // returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fault server: cannot bind to 127.0.0.1");
    listener_ = std::thread([this] {
        server_->listen_after_bind();
        listenerEnded_ = true;
    });
    // A stop before the listener runs would be missed.
    while (!server_->is_running() && !listenerEnded_) std::this_thread::yield();
    if (listenerEnded_) {
        // The destructor does not run when the constructor throws, and destroying a joinable
        // thread would terminate the process.
        listener_.join();
        throw std::runtime_error("fault server: cannot listen");
    }
}

void FaultServer::StartResetListener() {
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0) throw std::system_error(errno, std::generic_category(), "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port is still 0 here, which lets the system choose one; getsockname reads the choice
    // back.
    if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listening, 16) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // close may overwrite errno, so the cause is kept first.
        const int error = errno;
        ::close(listening);
        throw std::system_error(error, std::generic_category(), "fault server: bind");
    }
    port_ = ntohs(address.sin_port);
    listener_ = std::thread([this, listening] {
        ServeResets(listening);
        ::close(listening);
    });
}

// Every request: the head and half of the announced body, then a reset (linger 0 on close).
void FaultServer::ServeResets(int listening) {
    while (requests_ < options_.maxRequests) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        pollfd ready{listening, POLLIN, 0};
        // The 20 ms limit brings the loop back to the stopping_ check when nobody connects.
        if (::poll(&ready, 1, 20) <= 0) continue;
        const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++requests_;
        std::string head;
        std::array<char, 4096> buffer{};
        // Reads up to the blank line after the headers. 64 KB, a second of silence or a closed
        // connection also end the loop, and the response is attempted all the same.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 1000) <= 0) break;
            const ssize_t got = ::read(client, buffer.data(), buffer.size());
            if (got <= 0) break;
            head.append(buffer.data(), static_cast<std::size_t>(got));
        }
        std::size_t size = 100000;
        // In "GET /short/5000 HTTP/1.1" the number starts 7 characters after the match and ends at
        // the space: 5000 bytes are announced and 2500 sent. Other paths keep 100000, of which
        // 50000 are sent.
        if (const auto at = head.find("/short/"); at != std::string::npos)
            size = std::strtoull(head.c_str() + at + 7, nullptr, 10);
        const std::string response =
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: " +
            std::to_string(size) + "\r\n\r\n" + PatternBytes(size / 2);
        std::size_t sent = 0;
        while (sent < response.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
            // SIGPIPE, which by default ends the process.
            const ssize_t put =
                ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) break;
            sent += static_cast<std::size_t>(put);
        }
        const linger abortive{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
        ::close(client);
    }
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
    // The watchdog is joined first because it makes the stop call that lets the HTTP listener
    // thread return. On a second call neither thread is joinable, so nothing more happens.
    if (watchdog_.joinable()) watchdog_.join();
    if (listener_.joinable()) listener_.join();
}

std::string FaultServer::Url(std::string_view pathAndQuery) const {
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           std::string(pathAndQuery);
}

std::size_t FaultServer::Connections() const {
    std::lock_guard lock(mutex_);
    return clientPorts_.size();
}

std::filesystem::path FaultServer::CaFile() const {
    return caFile_;
}

bool FaultServer::Wait(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // wait_for returns the flag, so the negation gives true when the full time has passed
    // undisturbed. The flag is tested before sleeping, so a call made after the stop returns at
    // once.
    return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

// A content provider is called again, with the offset reached so far, until the announced size is
// written or it returns false, which ends the response early. Providers run after their route
// handler has returned, so they hold sizes by value.
void FaultServer::Route() {
    server_->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex_);
                // Several requests on one kept-alive connection share a client port and count
                // once.
                clientPorts_.insert(request.remote_port);
            }
            // With maxRequests at 3, the fourth request gets a 503 and wakes the watchdog, which
            // stops the server.
            if (++requests_ <= options_.maxRequests)
                return httplib::Server::HandlerResponse::Unhandled;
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
                             // For size 100 the first call writes 50 bytes; the next arrives with
                             // offset 50 and ends the response 50 bytes short.
                             if (offset >= size / 2) return false;
                             const std::string half = PatternBytes(size / 2);
                             return sink.write(half.data() + offset, half.size() - offset);
                         });
                 });
    server_->Get(
        R"(/stall/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            const std::size_t size = std::stoull(request.matches[1]);
            // With after=0 the stall begins before the first body byte; with after at or above
            // size the whole body goes out and nothing stalls.
            const std::size_t after = std::min(size, SizeParameter(request, "after", 1024));
            response.set_content_provider(
                size, "application/octet-stream",
                [this, after](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset < after) {
                        const std::string head = PatternBytes(after);
                        return sink.write(head.data() + offset, head.size() - offset);
                    }
                    // Wakes every 20 ms to see whether the client has gone, so an abandoned stall
                    // frees its worker before the server stops.
                    while (Wait(std::chrono::milliseconds(20)))
                        if (!sink.is_writable()) break;
                    return false;
                });
        });
    server_->Get(R"(/trickle/(\d+))", [this](const httplib::Request& request,
                                             httplib::Response& response) {
        const std::size_t size = std::stoull(request.matches[1]);
        // A chunk of 0 would write nothing and never advance the offset, hence at least 1.
        const std::size_t chunk = std::max<std::size_t>(1, SizeParameter(request, "chunk", 64));
        const auto every = std::chrono::milliseconds(SizeParameter(request, "every", 50));
        response.set_content_provider(
            size, "application/octet-stream",
            [this, size, chunk, every](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // The first chunk goes out at once: size 150 with chunk 64 sends 64, 64 and 22
                // bytes, with a pause before the second and the third.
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
    server_->Post("/to", [](const httplib::Request& request, httplib::Response& response) {
        const int status =
            request.has_param("status") ? std::stoi(request.get_param_value("status")) : 302;
        response.set_redirect(request.get_param_value("url"), status);
    });
    const auto echo = [](const httplib::Request& request, httplib::Response& response) {
        std::string text = request.method + "\n";
        for (const auto& [name, value] : request.headers) text += name + ": " + value + "\n";
        text += "\n" + request.body;
        if (request.has_param("status"))
            response.status = std::stoi(request.get_param_value("status"));
        // HEAD requests also reach the Get handler; their response has no body, but this header
        // still shows the method.
        response.set_header("X-Echo-Method", request.method);
        response.set_content(text, "text/plain");
    };
    server_->Get("/echo", echo);
    server_->Post("/echo", echo);
    server_->Put("/echo", echo);
    server_->Delete("/echo", echo);
}

}  // namespace test_servers
