// The suite links the system's cpp-httplib through the test servers' library; its settings are
// repeated here so that this file sees the same declarations.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#endif
#include "tests/crosspromo/ZelkaScriptedServer.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace zelka_test {

namespace {
// The request that reaches this number is still recorded and given its reply, but it sets
// stopping_, which lets the watchdog stop the server.
constexpr std::size_t MaxRequests = 1000;
constexpr auto Lifetime = std::chrono::minutes(2);
}  // namespace

ScriptedServer::ScriptedServer() : server_(std::make_unique<httplib::Server>()) {
    // Runs on the server library's threads while the test thread scripts and reads, so routes_ and
    // received_ are touched only under mutex_. The reply is copied out, and the response is filled
    // in after the lock is released.
    const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        ScriptedReply reply{404, "not scripted", {}};
        bool full = false;
        {
            std::lock_guard lock(mutex_);
            received_.push_back(ReceivedRequest{request.method, request.path, request.body,
                                                request.get_header_value("Content-Type")});
            full = received_.size() >= MaxRequests;
            if (full) stopping_ = true;
            auto route = routes_.find(request.path);
            if (route == routes_.end()) route = routes_.find("*");
            if (route != routes_.end() && !route->second.replies.empty()) {
                Route& r = route->second;
                // With replies 503 and 200, next = 0 gives 503, 1 gives 200, and 2 is held at
                // index 1, giving 200 again. The empty() test above keeps size() - 1 from wrapping
                // round.
                reply = r.replies[std::min(r.next, r.replies.size() - 1)];
                ++r.next;
            }
        }
        if (full) wake_.notify_all();
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        response.set_content(reply.body, "application/json");
        // One request a connection: stopping never waits for an idle kept-alive one.
        response.set_header("Connection", "close");
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    server_->set_keep_alive_timeout(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    // Thrown before either thread starts, so no joinable thread is left behind.
    if (port_ <= 0) throw std::runtime_error("scripted server: cannot bind to 127.0.0.1");
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
    watchdog_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, Lifetime, [this] { return stopping_; });
        // Released before stop(), because a handler still running needs mutex_ to finish.
        lock.unlock();
        server_->stop();
    });
}

ScriptedServer::~ScriptedServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The watchdog calls stop(), which makes listen_after_bind() return so that the listener can
    // be joined.
    watchdog_.join();
    listener_.join();
}

std::string ScriptedServer::Url(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

void ScriptedServer::Script(const std::string& path, std::vector<ScriptedReply> replies) {
    std::lock_guard lock(mutex_);
    routes_[path] = Route{std::move(replies), 0};
}

std::vector<ReceivedRequest> ScriptedServer::Received(std::string_view path) const {
    // Returns copies made under the lock, so the caller can read them while further requests are
    // recorded.
    std::lock_guard lock(mutex_);
    std::vector<ReceivedRequest> out;
    for (const ReceivedRequest& request : received_)
        if (path.empty() || request.path == path) out.push_back(request);
    return out;
}

}  // namespace zelka_test
