#pragma once
// The development cross-promotion server (cpp-httplib) on 127.0.0.1, plain or TLS: the queue of
// promoted apps ("api/queue") from a JSON catalogue, the creatives (banner images, videos, host
// pages), display events ("api/event"), click and impression tracking addresses, and the
// impression-data endpoints ("send-data/ironsource/v1", "send-data/v1"). Faults are chosen per
// path; every request is recorded (in memory, and as JSON lines in a file when one is given).
// It stops on Stop(), on destruction, after an idle time-out or after a number of requests.
//
// Paths (without the leading slash) of the fault rules match exactly, or by prefix when they end
// in "*" ("click/*"); "*" alone matches every path.
//
//   zelka_dev::ZelkaDevServer server;
//   const int port = server.Start({.failFirst = {{"api/queue", 2}}});
//   ... point the client at server.Url("/") ...
//   for (const auto& line : server.Record()) ...   // {"path": "/api/queue", "body": {...}, ...}
//
// Tests that run it under ThreadSanitizer also link zoofold_test_servers (its suppressions for
// the uninstrumented cpp-httplib).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zelka_dev {

// A fault for the requests whose path matches `path`.
struct PathRule {
    std::string path;
    long value = 0;
};

// Every member has a default, so designated initializers may name any few of them.
struct ZelkaDevOptions {
    // 0: any free port.
    int port = 0;
    // Both set: HTTPS with this certificate and key (PEM), e.g. those of
    // `scripts/test-servers.sh certs DIR` (server.pem, server.key).
    std::filesystem::path certificate{};
    std::filesystem::path key{};
    // The promoted apps; empty: the catalogue shipped beside the server (DefaultCatalogue()).
    std::filesystem::path catalogue{};
    // The directory of creatives made by make-creatives.sh; empty: creatives answer 404.
    std::filesystem::path creatives{};
    // Every request as a JSON line, appended; empty: kept in memory only.
    std::filesystem::path recordFile{};

    // Answer this status (value) instead.
    std::vector<PathRule> statuses{};
    // Wait this many milliseconds (value) before answering.
    std::vector<PathRule> latencies{};
    // The first N (value) matching requests answer 503.
    std::vector<PathRule> failFirst{};
    // Paths whose connection is cut after the response head: the client gets no response.
    std::vector<std::string> resets{};
    // Paths answered 200 with a body that is not valid JSON.
    std::vector<std::string> malformed{};
    // Ad units ("banner", "video", "interstitial", "rewarded"; "*" for all) answered with an empty
    // queue.
    std::vector<std::string> emptyQueues{};
    // The "app" of queue answers; empty: the app id that was asked for.
    std::string answerApp{};
    // Impression data is answered {"status":"error", ...} instead of {"status":"ok"}.
    bool rejectImpressionData = false;

    // How long a connection stays open for the next request; 0: one request a connection, so
    // that a stop is immediate. Longer: the client may reuse its connections, and a stop waits
    // for idle ones up to this long.
    std::chrono::seconds keepAlive{0};
    // Stops after this long without a request; 0: never.
    std::chrono::milliseconds idleTimeout{std::chrono::minutes(2)};
    // Stops after answering this many requests; 0: no limit.
    std::size_t maxRequests = 0;
};

// One creative file that make-creatives.sh makes (see ZelkaDevServer::Creatives).
struct CreativeFile {
    std::string file;  // "tile-castle-banner.png"
    std::string kind;  // "png", "mp4" or "html"
    int width = 0;     // pixels (0 for html)
    int height = 0;
    std::string colour;  // background, "#rrggbb"
    std::string label;   // text drawn on it: letters, digits and blanks only
};

class ZelkaDevServer {
  public:
    ZelkaDevServer();
    ~ZelkaDevServer();
    ZelkaDevServer(const ZelkaDevServer&) = delete;
    ZelkaDevServer& operator=(const ZelkaDevServer&) = delete;

    // Loads the catalogue and listens on 127.0.0.1; returns the port. Throws std::runtime_error
    // when the catalogue cannot be read or the port not bound, std::logic_error when started
    // twice.
    int Start(ZelkaDevOptions options = {});
    // Stops listening and ends waits (latencies) at once. Idempotent.
    void Stop();
    // Blocks until the server has stopped (Stop, idle time-out, request count).
    void Wait();
    [[nodiscard]] bool Running() const;

    [[nodiscard]] int Port() const noexcept { return port_; }
    // scheme://127.0.0.1:PORT + path (which starts with "/").
    [[nodiscard]] std::string Url(std::string_view path = "/") const;
    // Every request received so far, oldest first: {"time", "method", "path", "query", "kind",
    // "status", "body"} ("body": the parsed JSON when it is JSON, else the text; null when
    // empty; "fault": what was done instead of the normal answer, when anything).
    [[nodiscard]] std::vector<nlohmann::json> Record() const;
    [[nodiscard]] std::size_t Requests() const noexcept { return requests_.load(); }

    // The catalogue shipped with the server.
    [[nodiscard]] static std::filesystem::path DefaultCatalogue();
    // The creative files of a catalogue (host pages, banners, videos).
    [[nodiscard]] static std::vector<CreativeFile> Creatives(
        const std::filesystem::path& catalogue);

  private:
    struct App;
    struct Answer;

    [[nodiscard]] static std::vector<App> LoadCatalogue(const std::filesystem::path& file);
    void Route();
    void Handle(const httplib::Request& request, httplib::Response& response);
    [[nodiscard]] Answer Respond(const httplib::Request& request, const std::string& path);
    [[nodiscard]] Answer Queue(const httplib::Request& request);
    [[nodiscard]] Answer Creative(const std::string& name) const;
    [[nodiscard]] nlohmann::json QueueElement(const App& app, const std::string& unit) const;
    void Note(nlohmann::json line);
    // Waits up to `duration`; false once the server is stopping.
    bool Pause(std::chrono::milliseconds duration);
    void RequestStop();

    ZelkaDevOptions options_;
    std::vector<App> apps_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    bool tls_ = false;
    std::atomic<std::size_t> requests_{0};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool started_ = false;
    bool stopping_ = false;
    bool stopped_ = false;
    std::chrono::steady_clock::time_point lastRequest_;
    std::map<std::size_t, std::size_t> failFirstSeen_;  // by rule index
    std::vector<nlohmann::json> record_;
    std::ofstream recordFile_;
    std::atomic<bool> listenerEnded_{false};
    std::mutex joinMutex_;
    std::thread listener_;
    std::thread watchdog_;
};

// "PATH=VALUE" or "VALUE" (every path) as a rule; throws std::invalid_argument.
[[nodiscard]] PathRule ParsePathRule(std::string_view text);
// Whether `path` (without its leading slash) matches `pattern`.
[[nodiscard]] bool PathMatches(std::string_view pattern, std::string_view path);

}  // namespace zelka_dev
