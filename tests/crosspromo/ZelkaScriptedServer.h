#pragma once
// A loopback HTTP server for the cross-promotion connector's tests: each path answers from its
// own script of replies (used in order, the last one repeating) and every request is recorded.
// It stops on destruction, after two minutes, or after 1000 requests.
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace zelka_test {

struct ScriptedReply {
    ScriptedReply(int replyStatus = 200, std::string replyBody = {},
                  std::vector<std::pair<std::string, std::string>> replyHeaders = {})
        : status(replyStatus), body(std::move(replyBody)), headers(std::move(replyHeaders)) {}

    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string body;
    std::string contentType;
};

class ScriptedServer {
  public:
    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // http://127.0.0.1:PORT + pathAndQuery (which starts with "/").
    [[nodiscard]] std::string Url(std::string_view pathAndQuery) const;
    // Replies for requests to `path` (without the query); "*" scripts every path without a
    // script of its own; an unscripted path answers 404.
    void Script(const std::string& path, std::vector<ScriptedReply> replies);
    // Requests received so far, for one path or all.
    [[nodiscard]] std::vector<ReceivedRequest> Received(std::string_view path = {}) const;
    [[nodiscard]] std::size_t Count(std::string_view path) const { return Received(path).size(); }

  private:
    struct Route {
        std::vector<ScriptedReply> replies;
        std::size_t next = 0;
    };

    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::map<std::string, Route> routes_;
    std::vector<ReceivedRequest> received_;
    std::thread listener_;
    std::thread watchdog_;
};

}  // namespace zelka_test
