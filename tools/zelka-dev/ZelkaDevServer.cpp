/*
 * Answers ad queue, event, tracking and creative requests on the loopback address from a catalogue
 * of apps, and fails or delays them on demand. Start loads the catalogue, binds the port and runs
 * two threads: a listener that serves requests and a watchdog that shuts the server down. Requests
 * pass through Handle, which applies the configured delays and faults, leaves the rest to Respond,
 * and records the outcome before the answer goes out. Handlers run in parallel, so the record, the
 * fail-first counts and the stop flag are guarded by mutex_, and wake_ announces a stop.
 */
#include "tools/zelka-dev/ZelkaDevServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <iomanip>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace zelka_dev {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The catalogue, queue requests and tracking paths are all checked against these words, and a
// queue answer has a key for each of them.
constexpr const char* Units[] = {"banner", "video", "interstitial", "rewarded"};
// Respond appends the package name as it stands, so the name must need no escaping.
constexpr const char* StoreLink = "https://play.google.com/store/apps/details?id=";
// The same status as an over-limit answer; the "fault" field of the record ("fail-first" or
// "limit") tells them apart.
constexpr long FailFirstStatus = 503;
// Requests one kept-alive connection serves before it is closed.
constexpr std::size_t KeptAliveRequests = 1000;

bool IsUnit(std::string_view word) {
    // The comparison goes through string_view, so it is by text and not by pointer; case counts.
    return std::ranges::find(Units, word) != std::end(Units);
}

// Names that can stand in a path and a header unescaped.
bool IsPlainName(std::string_view name) {
    // A slash is refused below and a leading dot here, so a name is one path element and cannot be
    // "..", which Creative relies on when it joins it to a folder.
    if (name.empty() || name.front() == '.' || name.front() == '-') return false;
    return std::ranges::all_of(
        name, [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
}

// Both parts come from one clock reading, so the milliseconds belong to the seconds they follow.
std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    // gmtime would share one buffer between handlers that run at the same time.
    gmtime_r(&seconds, &utc);
    std::ostringstream out;
    // setw holds for the next output only, which must be the milliseconds: 7 becomes ".007".
    out << std::put_time(&utc, "%Y-%m-%dT%H:%M:%S") << '.' << std::setw(3) << std::setfill('0')
        << millis << 'Z';
    return out.str();
}

// The body as the record keeps it: its JSON, else its text (made valid UTF-8); null when empty.
json RecordedBody(const std::string& body) {
    if (body.empty()) return nullptr;
    // Any JSON value counts, not just objects: the body 12 is recorded as a number. The false
    // turns a syntax error into a discarded value instead of an exception.
    json parsed = json::parse(body, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
    // Only dump can replace bad UTF-8, so the text is written out as a JSON string and read back.
    return json::parse(json(body).dump(-1, ' ', false, json::error_handler_t::replace));
}

// Expects the path without its leading slash. Respond also uses the "impression-data" result for
// routing, so a path added to that line is served as well as labelled.
std::string KindOf(std::string_view path) {
    if (path == "api/queue") return "queue";
    if (path == "api/event") return "event";
    if (path == "send-data/ironsource/v1" || path == "send-data/v1") return "impression-data";
    if (path.starts_with("click/")) return "click";
    if (path.starts_with("impression/")) return "impression";
    if (path.starts_with("creatives/")) return "creative";
    return "other";
}

// Extensions are compared with case, so ".PNG" is sent as plain bytes.
std::string ContentTypeOf(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    if (extension == ".png") return "image/png";
    if (extension == ".mp4") return "video/mp4";
    if (extension == ".html") return "text/html";
    return "application/octet-stream";
}

// A JSON null counts as missing. An optional text that is missing comes back empty, so the caller
// cannot tell it from one given as "".
std::string Text(const json& object, const std::string& where, const char* key,
                 bool required = true) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        if (required) throw std::runtime_error(where + "." + key + ": missing");
        return {};
    }
    if (!it->is_string()) throw std::runtime_error(where + "." + key + ": expected a text");
    return it->get<std::string>();
}

json ErrorBody(std::string_view message) {
    return json{{"status", "error"}, {"message", message}};
}

}  // namespace

// One catalogue entry, already checked by LoadCatalogue, so the code that builds addresses and
// file names from it does not check again.
struct ZelkaDevServer::App {
    std::string id;
    std::string name;
    std::string productPageId;
    std::string alternativeClickUrl;  // empty: absent
    std::string creative;             // file name stem
    // Used only for the list of creative files; queue answers leave it out.
    std::string colour;
    std::vector<std::string> units;
    bool impressionTracking = true;

    [[nodiscard]] bool Offers(std::string_view unit) const {
        return std::ranges::find(units, unit) != units.end();
    }
};

// What a request gets, kept apart from the httplib response so that faults and regular answers are
// recorded and sent by the same code in Handle.
struct ZelkaDevServer::Answer {
    long status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    static Answer Json(long status, const json& body) {
        return Answer{status, "application/json", body.dump(), {}};
    }
};

// Reads "PATH=NUMBER" or a bare number for every path: "api/queue=250" gives that path and 250,
// "250" gives "*" and 250.
PathRule ParsePathRule(std::string_view text) {
    PathRule rule;
    std::string_view value = text;
    // The last "=" splits, so a path may hold one itself: "a=b=3" is the path "a=b" with 3.
    if (const auto equals = text.rfind('='); equals != std::string_view::npos) {
        rule.path = std::string(text.substr(0, equals));
        value = text.substr(equals + 1);
        // Handle compares paths without their leading slash. Both "=5" and "/=5" end up with an
        // empty path and are refused.
        if (rule.path.starts_with('/')) rule.path.erase(0, 1);
        if (rule.path.empty())
            throw std::invalid_argument("empty path in \"" + std::string(text) + "\"");
    } else {
        rule.path = "*";
    }
    const auto [end, error] =
        std::from_chars(value.data(), value.data() + value.size(), rule.value);
    // The number must fill the whole value: "5ms", an empty value, a negative number and one too
    // large for the type are all refused.
    if (error != std::errc() || end != value.data() + value.size() || rule.value < 0)
        throw std::invalid_argument("expected [PATH=]NUMBER, got \"" + std::string(text) + "\"");
    return rule;
}

bool PathMatches(std::string_view pattern, std::string_view path) {
    if (pattern.starts_with('/')) pattern.remove_prefix(1);
    if (pattern == "*") return true;
    if (pattern.ends_with('*')) return path.starts_with(pattern.substr(0, pattern.size() - 1));
    return pattern == path;
}

ZelkaDevServer::ZelkaDevServer() = default;

ZelkaDevServer::~ZelkaDevServer() {
    // The threads use this object, so they must be joined before its members go.
    Stop();
}

// The folder is fixed when the program is built, so the default does not depend on the working
// directory.
std::filesystem::path ZelkaDevServer::DefaultCatalogue() {
    return std::filesystem::path(ZELKA_DEV_SOURCE_DIR) / "catalogue.json";
}

// Returns the port in use, which matters when port 0 was asked for. Throws if the catalogue,
// record, certificate or port cannot be used.
int ZelkaDevServer::Start(ZelkaDevOptions options) {
    {
        std::lock_guard lock(mutex_);
        if (started_) throw std::logic_error("zelka-dev: already started");
        // Set before anything can fail and not taken back, so an object gets one attempt: a second
        // Start throws even after a failed first one.
        started_ = true;
    }
    options_ = std::move(options);
    if (options_.catalogue.empty()) options_.catalogue = DefaultCatalogue();
    apps_ = LoadCatalogue(options_.catalogue);
    if (!options_.recordFile.empty()) {
        // Appends, so the lines of earlier runs stay in the file.
        recordFile_.open(options_.recordFile, std::ios::app);
        if (!recordFile_)
            throw std::runtime_error("zelka-dev: cannot write the record " +
                                     options_.recordFile.string());
    }
    // Either file alone turns TLS on, so giving just one ends in the error below instead of a
    // silent fall back to plain HTTP.
    tls_ = !options_.certificate.empty() || !options_.key.empty();
    if (tls_) {
        if (options_.certificate.empty() || options_.key.empty())
            throw std::runtime_error("zelka-dev: TLS needs both a certificate and a key");
        server_ = std::make_unique<httplib::SSLServer>(options_.certificate.c_str(),
                                                       options_.key.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid())
        throw std::runtime_error("zelka-dev: cannot set up the server (certificate or key)");
    // Sends small answers at once instead of holding them back to fill a packet.
    server_->set_tcp_nodelay(true);
    // An idle kept-alive connection holds a worker (and a stop) for the keep-alive time-out.
    if (options_.keepAlive.count() > 0) {
        server_->set_keep_alive_max_count(KeptAliveRequests);
        server_->set_keep_alive_timeout(static_cast<time_t>(options_.keepAlive.count()));
    } else {
        // One request for each connection: it closes after its answer, so no idle connection can
        // delay a stop.
        server_->set_keep_alive_max_count(1);
    }
    // The handlers must be in place before the listener starts taking requests.
    Route();
    // Loopback only.
    if (options_.port == 0) {
        // The system picks a free port. Both ways of binding give -1 on failure, which the check
        // below catches.
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else {
        port_ = server_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1;
    }
    if (port_ <= 0)
        throw std::runtime_error("zelka-dev: cannot listen on 127.0.0.1:" +
                                 std::to_string(options_.port));
    // Counts idle time from the start, so the watchdog has a sound deadline before the first
    // request. No other thread runs yet, hence no lock.
    lastRequest_ = Clock::now();
    listener_ = std::thread([this] {
        server_->listen_after_bind();
        // Set after listening ends for whatever reason, so the loop below cannot spin forever when
        // listening fails at once.
        listenerEnded_ = true;
    });
    // A stop before the listener runs would be missed.
    while (!server_->is_running() && !listenerEnded_) std::this_thread::yield();
    if (listenerEnded_) {
        listener_.join();
        throw std::runtime_error("zelka-dev: cannot listen");
    }
    // Turns a stop request or a long idle time into a server stop. The waits release mutex_, so
    // handlers can go on working meanwhile.
    watchdog_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            // Without an idle time-out only a stop request ends the wait.
            if (options_.idleTimeout.count() <= 0) {
                wake_.wait(lock, [this] { return stopping_; });
                break;
            }
            const auto deadline = lastRequest_ + options_.idleTimeout;
            if (wake_.wait_until(lock, deadline, [this] { return stopping_; })) break;
            // A request during the wait moves lastRequest_ on, so the time is checked again. With
            // a time-out of 10 s and requests at 0 s and 7 s, the wait ends at 10 s, finds 17 s
            // not reached and goes round once more.
            if (Clock::now() >= lastRequest_ + options_.idleTimeout) stopping_ = true;
        }
        // Released first, so that the threads woken in Wait and Pause, and handlers about to write
        // to the record, are not held up by the server stop.
        lock.unlock();
        wake_.notify_all();
        server_->stop();
    });
    return port_;
}

// Sets the flag and returns without joining, so a handler may call it. Stop would wait there for
// the listener, which in turn waits for that handler.
void ZelkaDevServer::RequestStop() {
    {
        std::lock_guard lock(mutex_);
        // Changed under the lock: otherwise a thread that has just found the flag false, but does
        // not yet sleep, would miss the notification.
        stopping_ = true;
    }
    wake_.notify_all();
}

void ZelkaDevServer::Stop() {
    RequestStop();
    // Stop can run in several threads, say through Wait and directly; the lock and the joinable
    // checks make each thread be joined once.
    std::lock_guard join(joinMutex_);
    // The watchdog comes first because it stops the server; until then the listener does not
    // return.
    if (watchdog_.joinable()) watchdog_.join();
    if (listener_.joinable()) listener_.join();
}

void ZelkaDevServer::Wait() {
    {
        std::unique_lock lock(mutex_);
        // Before Start nothing would ever wake the wait.
        if (!started_) return;
        wake_.wait(lock, [this] { return stopping_; });
    }
    // Called after the block has released mutex_, since RequestStop takes it again.
    Stop();
}

bool ZelkaDevServer::Running() const {
    std::lock_guard lock(mutex_);
    return started_ && !stopping_;
}

// The path must bring its own leading slash. The port is known only once Start has bound it.
std::string ZelkaDevServer::Url(std::string_view path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           std::string(path);
}

std::vector<json> ZelkaDevServer::Record() const {
    // Hands out a copy, since handlers may add lines as soon as the lock is gone.
    std::lock_guard lock(mutex_);
    return record_;
}

// Returns true after the full time and false if a stop cuts it short; after a stop it does not
// wait at all.
bool ZelkaDevServer::Pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

void ZelkaDevServer::Note(json line) {
    std::lock_guard lock(mutex_);
    if (recordFile_.is_open()) {
        // A decoded path or query can hold bytes that are not UTF-8, on which a plain dump would
        // throw.
        recordFile_ << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
        // Lets another process read the line as soon as the request is recorded.
        recordFile_.flush();
    }
    record_.push_back(std::move(line));
}

void ZelkaDevServer::Route() {
    // Every request goes through one handler: faults apply to any path and method alike. (A
    // pre-routing handler would run before the body is read.)
    const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        Handle(request, response);
    };
    // Any path, also one whose decoded form holds line breaks.
    const std::string any = R"([\s\S]*)";
    server_->Get(any, handle);
    server_->Post(any, handle);
    server_->Put(any, handle);
    server_->Patch(any, handle);
    server_->Delete(any, handle);
    server_->Options(any, handle);
}

void ZelkaDevServer::Handle(const httplib::Request& request, httplib::Response& response) {
    const std::size_t number = ++requests_;
    bool overLimit = false;
    {
        std::lock_guard lock(mutex_);
        lastRequest_ = Clock::now();
        // With a limit of 3, requests 1 to 3 are served and the third asks for the stop at the end
        // of this method. Only requests that arrive before the server has stopped get the 503.
        overLimit = options_.maxRequests > 0 && number > options_.maxRequests;
    }
    const std::string path = request.path.starts_with('/') ? request.path.substr(1) : request.path;
    // The query of the address only (form bodies are parsed into the parameters as well).
    json query = json::object();
    if (const auto mark = request.target.find('?'); mark != std::string::npos) {
        httplib::Params params;
        httplib::detail::parse_query_text(request.target.substr(mark + 1), params);
        // A name that occurs more than once keeps a single value.
        for (const auto& [name, value] : params) query[name] = value;
    }
    // Built before any delay, so "time" is when the request arrived and not when it was answered.
    json line{{"time", UtcNow()},     {"method", request.method},
              {"path", request.path}, {"query", std::move(query)},
              {"kind", KindOf(path)}, {"body", RecordedBody(request.body)}};

    Answer answer;
    std::string fault;
    bool reset = false;
    if (overLimit) {
        answer = Answer::Json(503, ErrorBody("zelka-dev: request limit reached"));
        fault = "limit";
    } else {
        for (const PathRule& rule : options_.latencies)
            if (PathMatches(rule.path, path) && rule.value > 0)
                (void)Pause(std::chrono::milliseconds(rule.value));
        bool failed = false;
        for (std::size_t i = 0; i < options_.failFirst.size() && !failed; ++i) {
            const PathRule& rule = options_.failFirst[i];
            if (!PathMatches(rule.path, path)) continue;
            std::lock_guard lock(mutex_);
            failed = ++failFirstSeen_[i] <= static_cast<std::size_t>(rule.value);
        }
        const auto matches = [&path](const std::vector<std::string>& patterns) {
            return std::ranges::any_of(patterns,
                                       [&path](const auto& p) { return PathMatches(p, path); });
        };
        // The first matching rule decides, unlike the delays, which add up.
        const auto status = std::ranges::find_if(options_.statuses, [&path](const PathRule& rule) {
            return PathMatches(rule.path, path);
        });
        // The order of the branches is the precedence: fail-first, reset, status, malformed, then
        // the regular answer. Only one fault applies to a request.
        if (failed) {
            answer =
                Answer::Json(FailFirstStatus, ErrorBody("zelka-dev: failing the first requests"));
            fault = "fail-first";
        } else if (matches(options_.resets)) {
            reset = true;
            fault = "reset";
        } else if (status != options_.statuses.end()) {
            answer = Answer::Json(status->value,
                                  ErrorBody("zelka-dev: status " + std::to_string(status->value)));
            // HTTP allows no body with these two.
            if (status->value == 204 || status->value == 304) answer.body.clear();
            fault = "status";
        } else if (matches(options_.malformed)) {
            // The status and type are good and the JSON is cut off, so a client meets the fault
            // only when it parses.
            answer =
                Answer{200, "application/json", R"({"app": "truncated", "ad_units": {"bann)", {}};
            fault = "malformed";
        } else {
            answer = Respond(request, path);
        }
    }
    // Zero stands for a reset, where the client gets no complete response.
    line["status"] = reset ? 0 : answer.status;
    if (!fault.empty()) line["fault"] = fault;
    // Recorded before the handler returns, so a client that has its answer already finds the
    // request in Record.
    Note(std::move(line));

    if (reset) {
        // The head announces a body that never comes: the connection closes without a response.
        response.status = 200;
        response.set_content_provider(
            1024, "application/json",
            [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    } else {
        response.status = static_cast<int>(answer.status);
        for (const auto& [name, value] : answer.headers) response.set_header(name, value);
        if (!answer.body.empty()) response.set_content(answer.body, answer.contentType);
    }
    // The last request within the limit triggers the stop itself, without waiting for one more.
    if (options_.maxRequests > 0 && number >= options_.maxRequests) RequestStop();
}

ZelkaDevServer::Answer ZelkaDevServer::Respond(const httplib::Request& request,
                                               const std::string& path) {
    const bool post = request.method == "POST";
    // httplib passes HEAD to the Get handlers as well.
    const bool get = request.method == "GET" || request.method == "HEAD";
    const auto methodNotAllowed = [] {
        return Answer::Json(405, ErrorBody("zelka-dev: method not allowed"));
    };
    if (path == "api/queue") return post ? Queue(request) : methodNotAllowed();
    if (path == "api/event" || KindOf(path) == "impression-data") {
        if (!post) return methodNotAllowed();
        const json body = json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object())
            return Answer::Json(400, ErrorBody("zelka-dev: the body is not a JSON object"));
        // The refusal is in the body only, under status 200, so a client must read "status" to see
        // it. Events are not affected.
        if (path != "api/event" && options_.rejectImpressionData)
            return Answer::Json(200, ErrorBody("zelka-dev: impression data rejected"));
        return Answer::Json(200, json{{"status", "ok"}});
    }
    static const std::regex tracking(R"((click|impression)/([a-z]+)/([^/]+))");
    std::smatch match;
    // The last part takes no slash. "click/banner/com.example" gives the unit banner and the app
    // com.example, and redirects to the store link ending in that name. The app need not be in the
    // catalogue.
    if (std::regex_match(path, match, tracking)) {
        if (!get) return methodNotAllowed();
        const std::string unit = match[2];
        const std::string app = match[3];
        if (!IsUnit(unit) || !IsPlainName(app))
            return Answer::Json(404, ErrorBody("zelka-dev: unknown tracking address"));
        if (match[1] == "impression") return Answer::Json(200, json{{"status", "ok"}});
        Answer redirect = Answer::Json(302, json{{"status", "ok"}});
        redirect.headers.emplace_back("Location", StoreLink + app);
        return redirect;
    }
    if (path.starts_with("creatives/")) {
        if (!get) return methodNotAllowed();
        return Creative(path.substr(std::string_view("creatives/").size()));
    }
    if (path.empty() && get)
        return Answer::Json(200, json{{"server", "zelka-dev"}, {"apps", apps_.size()}});
    return Answer::Json(404, ErrorBody("zelka-dev: no such address"));
}

// Offers each requested unit the other apps that have it. If apps A, B and C all offer banners and
// A asks for banners, the banner list holds B and C in catalogue order, and the other units have
// empty lists.
ZelkaDevServer::Answer ZelkaDevServer::Queue(const httplib::Request& request) {
    const json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return Answer::Json(400, ErrorBody("zelka-dev: the body is not a JSON object"));
    const auto appId = body.find("app_id");
    if (appId == body.end() || !appId->is_string())
        return Answer::Json(400, ErrorBody("zelka-dev: app_id: expected a text"));
    const auto units = body.find("ad_units");
    if (units == body.end() || !units->is_array())
        return Answer::Json(400, ErrorBody("zelka-dev: ad_units: expected a list of unit words"));
    for (const json& unit : *units)
        if (!unit.is_string() || !IsUnit(unit.get<std::string>()))
            return Answer::Json(400, ErrorBody("zelka-dev: ad_units: unknown unit " + unit.dump()));

    json queues = json::object();
    // Units not requested, or emptied by an option, still appear, as empty lists.
    for (const char* unit : Units) queues[unit] = json::array();
    const auto emptied = [this](const std::string& unit) {
        return std::ranges::any_of(options_.emptyQueues,
                                   [&unit](const std::string& u) { return u == "*" || u == unit; });
    };
    for (const json& requested : *units) {
        const std::string unit = requested.get<std::string>();
        if (emptied(unit)) continue;
        json& queue = queues[unit];
        // Starts afresh, so a unit requested twice does not list its apps twice.
        queue = json::array();
        for (const App& app : apps_)
            if (app.id != appId->get<std::string>() && app.Offers(unit))
                queue.push_back(QueueElement(app, unit));
    }
    // An option can make the answer name another app than the one that asked.
    const std::string answered =
        options_.answerApp.empty() ? appId->get<std::string>() : options_.answerApp;
    return Answer::Json(200, json{{"app", answered}, {"ad_units", std::move(queues)}});
}

// Optional addresses are left out when absent, not sent empty. The file names must match those
// listed by Creatives.
json ZelkaDevServer::QueueElement(const App& app, const std::string& unit) const {
    const std::string base = Url("/");
    const auto creative = [&base](const std::string& file) { return base + "creatives/" + file; };
    json element{{"app_id", app.id},
                 {"app_store_product_page_id", app.productPageId},
                 {"app_name", app.name},
                 {"click_url", base + "click/" + unit + "/" + app.id},
                 {"app_type", unit == "banner" ? "image/png" : "video/mp4"}};
    if (app.impressionTracking)
        element["impression_url"] = base + "impression/" + unit + "/" + app.id;
    if (!app.alternativeClickUrl.empty())
        element["alternative_click_url"] = app.alternativeClickUrl;
    if (unit == "banner") {
        element["assets"] = {{"standard", creative(app.creative + "-banner.png")},
                             {"ipad", creative(app.creative + "-banner-ipad.png")}};
    } else if (unit == "video") {
        element["assets"] = {{"video", creative(app.creative + "-square.mp4")}};
    } else {
        // Interstitial and rewarded share the page and the portrait video.
        element["assets"] = {{"html", creative("fullscreen.html")},
                             {"video", creative(app.creative + "-portrait.mp4")}};
    }
    return element;
}

ZelkaDevServer::Answer ZelkaDevServer::Creative(const std::string& name) const {
    // Without a creatives folder every name is answered with 404.
    if (!IsPlainName(name) || options_.creatives.empty())
        return Answer::Json(404, ErrorBody("zelka-dev: no such creative"));
    const std::filesystem::path file = options_.creatives / name;
    std::error_code error;
    // The error_code form does not throw; a failed lookup counts as no file.
    if (!std::filesystem::is_regular_file(file, error))
        return Answer::Json(404, ErrorBody("zelka-dev: no such creative"));
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // The file exists but could not be opened, hence 500 and not 404.
    if (!in) return Answer::Json(500, ErrorBody("zelka-dev: cannot read the creative"));
    return Answer{200, ContentTypeOf(file), content.str(), {}};
}

// Lists the files that the queue elements of this catalogue refer to, along with the pages. Apps
// with the same creative stem give the same names more than once.
std::vector<CreativeFile> ZelkaDevServer::Creatives(const std::filesystem::path& catalogue) {
    std::vector<CreativeFile> files{{"banner.html", "html", 0, 0, "#000000", "banner"},
                                    {"fullscreen.html", "html", 0, 0, "#000000", "fullscreen"}};
    for (const App& app : LoadCatalogue(catalogue)) {
        std::string label;
        // Labels keep only letters, digits and spaces: "Ball & Bat" becomes "Ball  Bat" with two
        // spaces.
        for (const char c : app.name)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ') label += c;
        if (app.Offers("banner")) {
            files.push_back({app.creative + "-banner.png", "png", 320, 50, app.colour, label});
            files.push_back({app.creative + "-banner-ipad.png", "png", 728, 90, app.colour, label});
        }
        if (app.Offers("interstitial") || app.Offers("rewarded"))
            files.push_back({app.creative + "-portrait.mp4", "mp4", 360, 640, app.colour, label});
        if (app.Offers("video"))
            files.push_back({app.creative + "-square.mp4", "mp4", 320, 320, app.colour, label});
    }
    return files;
}

// One bad entry refuses the whole catalogue. The error names the file, the entry by its index from
// 0, and usually the field, as in "apps[2].colour: missing".
std::vector<ZelkaDevServer::App> ZelkaDevServer::LoadCatalogue(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read");
    const json root = json::parse(in, nullptr, false);
    const std::string name = file.string();
    if (root.is_discarded() || !root.is_object())
        throw std::runtime_error(name + ": not a JSON object");
    const auto apps = root.find("apps");
    if (apps == root.end() || !apps->is_array())
        throw std::runtime_error(name + ": apps: expected a list");
    static const std::regex creativeName("[a-z0-9][a-z0-9-]*");
    static const std::regex colour("#[0-9a-fA-F]{6}");
    std::vector<App> out;
    for (std::size_t i = 0; i < apps->size(); ++i) {
        const json& entry = (*apps)[i];
        const std::string where = name + ": apps[" + std::to_string(i) + "]";
        if (!entry.is_object()) throw std::runtime_error(where + ": expected an object");
        App app;
        app.id = Text(entry, where, "app_id");
        app.name = Text(entry, where, "app_name");
        app.productPageId = Text(entry, where, "app_store_product_page_id");
        app.alternativeClickUrl = Text(entry, where, "alternative_click_url", false);
        app.creative = Text(entry, where, "creative");
        app.colour = Text(entry, where, "colour");
        if (!IsPlainName(app.id)) throw std::runtime_error(where + ".app_id: not a package name");
        // A stem of this form also passes IsPlainName once its ending is added, so Creative
        // accepts the resulting file names.
        if (!std::regex_match(app.creative, creativeName))
            throw std::runtime_error(where + ".creative: lower-case letters, digits and -");
        if (!std::regex_match(app.colour, colour))
            throw std::runtime_error(where + ".colour: expected #rrggbb");
        const auto units = entry.find("units");
        if (units == entry.end() || !units->is_array())
            throw std::runtime_error(where + ".units: expected a list of unit words");
        for (const json& unit : *units) {
            if (!unit.is_string() || !IsUnit(unit.get<std::string>()))
                throw std::runtime_error(where + ".units: unknown unit " + unit.dump());
            app.units.push_back(unit.get<std::string>());
        }
        // Tracking stays on when the key is absent; a null is refused here, unlike in Text.
        if (const auto tracking = entry.find("impression_tracking"); tracking != entry.end()) {
            if (!tracking->is_boolean())
                throw std::runtime_error(where + ".impression_tracking: expected true or false");
            app.impressionTracking = tracking->get<bool>();
        }
        out.push_back(std::move(app));
    }
    return out;
}

}  // namespace zelka_dev
