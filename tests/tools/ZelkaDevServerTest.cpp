// The development cross-promotion server through the framework's HTTP client: the queue answer
// member by member, the tracking addresses, events and impression data, creatives, every fault,
// the record, stopping by itself, and the executable with its creatives script.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/threading/ThreadUtility.h"
#include "framework/web/DownloadWebClient.h"
#include "framework/web/HttpClient.h"
#include "platform/sandbox/Sandbox.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TaskPump.h"
#include "tests/support/servers/ServerScript.h"
#include "tools/zelka-dev/ZelkaDevServer.h"

// POSIX leaves declaring environ to the program. Spawn passes it on so that child processes
// inherit this environment.
extern char** environ;

namespace zelka_dev_tests {

namespace fs = std::filesystem;
using nlohmann::json;
using tessary::HttpClient;
using tessary::HttpRequest;
using tessary::HttpRequestError;
using tessary::HttpResponse;
using tessary::ThreadUtility;
using testing_support::AwaitTask;
using zelka_dev::PathRule;
using zelka_dev::ZelkaDevOptions;
using zelka_dev::ZelkaDevServer;

constexpr const char* OurApp = "com.brindle.zoofold";
// The closed set of members a queue element may carry; the queue test fails on a name outside it.
// impression_url and alternative_click_url are optional, since some apps must not have them.
const std::set<std::string> ElementMembers = {
    "app_id",         "app_store_product_page_id", "app_name", "click_url", "app_type", "assets",
    "impression_url", "alternative_click_url"};

std::string ReadFile(const fs::path& path) {
    // Binary mode keeps the bytes as they are, which the creative checks rely on. A file that
    // cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A complete, well-formed queue request. The identifier idfv is null on purpose, so every test
// that expects a 200 also shows that null is accepted there.
std::string QueueBody(const std::vector<std::string>& units, const std::string& app = OurApp) {
    return json{{"idfa", "00000000-0000-0000-0000-000000000000"},
                {"idfv", nullptr},
                {"app_id", app},
                {"device_region", "US"},
                {"device_language", "en"},
                {"ad_units", units}}
        .dump();
}

// Google Test builds a new fixture object for each test, so the server's record and fault counters
// start afresh. A test calls Start with its options first; Post, Get and Queue then take their
// addresses from server_ and block in AwaitTask until the answer is there.
class ZelkaDevTest : public testing_support::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ThreadUtility::SetMainThreadId();
        ThreadUtility::InvokeAwaitingCallbacks();
    }
    void TearDown() override {
        // The server is stopped before the base fixture is torn down, so no request is still being
        // served while that happens.
        server_.Stop();
        // The default CA bundle is set through a static function and outlives the test. Without
        // this reset, the trust set up by the HTTPS test would carry over into later tests of the
        // same process.
        tessary::DownloadWebClient::SetDefaultCaBundle({});
        EngineFixture::TearDown();
    }

    // A fatal assertion leaves only the function it stands in: after a failed start the test is
    // marked as failed, but its body goes on.
    void Start(ZelkaDevOptions options = {}) { ASSERT_GT(server_.Start(std::move(options)), 0); }

    HttpResponse Post(const std::string& path, const std::string& body) {
        return AwaitTask(
            client_.PostAsync(server_.Url(path), body, "application/json; charset=utf-8"));
    }
    HttpResponse Get(const std::string& path) {
        return AwaitTask(client_.GetAsync(server_.Url(path)));
    }
    // Uses EXPECT because the ASSERT macros need a function returning void. An answer with a wrong
    // status is therefore still parsed, and a body that is not JSON makes parse throw, which ends
    // the test.
    json Queue(const std::vector<std::string>& units) {
        const HttpResponse response = Post("/api/queue", QueueBody(units));
        EXPECT_EQ(response.status, 200) << response.body;
        EXPECT_EQ(response.Header("content-type"), "application/json");
        return json::parse(response.body);
    }
    // The transport failure of a request that must get no response.
    std::optional<HttpRequestError> Failure(HttpRequest request) {
        // Getting an answer is itself reported as a failure and yields nullopt, so callers check
        // has_value() before they look at the error. Exceptions of other types are not caught and
        // end the test.
        try {
            const HttpResponse response = AwaitTask(client_.SendAsync(std::move(request)));
            ADD_FAILURE() << "answered " << response.status;
        } catch (const HttpRequestError& error) {
            return error;
        }
        return std::nullopt;
    }

    ZelkaDevServer server_;
    HttpClient client_;
};

// ---- the queue

TEST_F(ZelkaDevTest, QueueAnswerHasEveryMemberForEachUnit) {
    Start();
    const json answer = Queue({"banner", "video", "interstitial", "rewarded"});
    EXPECT_EQ(answer["app"], OurApp);
    ASSERT_TRUE(answer["ad_units"].is_object());
    EXPECT_EQ(answer["ad_units"].size(), 4u);
    // Ends in a slash, so the expected addresses below are joined without one: base +
    // "click/banner/...".
    const std::string base = server_.Url("/");
    // The apps are a vector because their order in the answer counts; the asset names are a set
    // because theirs does not. The type is a single value, as all apps of a unit share it.
    struct UnitCase {
        const char* unit;
        std::vector<std::string> apps;
        std::set<std::string> assets;
        const char* type;
    };
    const UnitCase cases[] = {
        {"banner",
         {"com.brindle.tilecastle", "com.brindle.marblebay", "com.brindle.pocketorchard"},
         {"standard", "ipad"},
         "image/png"},
        {"video", {"com.brindle.tilecastle", "com.brindle.pocketorchard"}, {"video"}, "video/mp4"},
        {"interstitial",
         {"com.brindle.tilecastle", "com.brindle.marblebay", "com.brindle.pocketorchard"},
         {"html", "video"},
         "video/mp4"},
        {"rewarded",
         {"com.brindle.tilecastle", "com.brindle.marblebay"},
         {"html", "video"},
         "video/mp4"},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.unit);
        const json& queue = answer["ad_units"][c.unit];
        ASSERT_TRUE(queue.is_array());
        std::vector<std::string> apps;
        for (const json& element : queue) {
            const std::string app = element.at("app_id");
            apps.push_back(app);
            // Catches members that should not be there. Missing ones are caught by at() below,
            // which throws when the name is absent.
            for (const auto& [member, value] : element.items())
                EXPECT_EQ(ElementMembers.count(member), 1u) << "unexpected member " << member;
            EXPECT_TRUE(element.at("app_name").is_string());
            EXPECT_TRUE(element.at("app_store_product_page_id").is_string());
            EXPECT_EQ(element.at("app_type"), c.type);
            EXPECT_EQ(element.at("click_url"), base + "click/" + c.unit + "/" + app);
            // Marble Bay is counted through display events: no impression address.
            if (app == "com.brindle.marblebay")
                EXPECT_FALSE(element.contains("impression_url"));
            else
                EXPECT_EQ(element.at("impression_url"), base + "impression/" + c.unit + "/" + app);
            // Comparing two booleans checks both directions at once: Pocket Orchard must have the
            // member and every other app must lack it.
            EXPECT_EQ(element.contains("alternative_click_url"),
                      app == "com.brindle.pocketorchard");
            std::set<std::string> assets;
            for (const auto& [name, address] : element.at("assets").items()) {
                assets.insert(name);
                // get<std::string>() throws on a value of another type, so the type is asserted
                // first.
                ASSERT_TRUE(address.is_string());
                EXPECT_TRUE(address.get<std::string>().starts_with(base + "creatives/")) << address;
            }
            EXPECT_EQ(assets, c.assets);
        }
        // The asking app is never promoted to itself.
        EXPECT_EQ(apps, c.apps);
    }
    // Element 0 is Tile Castle in both units, as the order of the apps was checked above. These
    // two lines pin complete file names where the loop checked only the directory.
    EXPECT_EQ(answer["ad_units"]["banner"][0]["assets"]["standard"],
              base + "creatives/tile-castle-banner.png");
    EXPECT_EQ(answer["ad_units"]["rewarded"][0]["assets"]["html"],
              base + "creatives/fullscreen.html");
}

TEST_F(ZelkaDevTest, OnlyTheUnitsAskedForAreFilled) {
    Start();
    const json answer = Queue({"rewarded"});
    EXPECT_EQ(answer["ad_units"]["rewarded"].size(), 2u);
    // Units that were not asked for still appear, as empty arrays. A client can therefore look up
    // each unit without first testing whether it exists.
    for (const char* unit : {"banner", "video", "interstitial"})
        EXPECT_EQ(answer["ad_units"][unit], json::array()) << unit;
}

TEST_F(ZelkaDevTest, MalformedQueueRequestsAreBadRequests) {
    Start();
    // One fault per body, in order: no JSON at all, JSON that is not an object, a missing app_id,
    // ad_units as a string instead of a list, and a unit name the server does not know.
    for (const std::string& body :
         {std::string("not json"), std::string("[1]"), std::string(R"({"ad_units": ["banner"]})"),
          std::string(R"({"app_id": "a", "ad_units": "banner"})"),
          std::string(R"({"app_id": "a", "ad_units": ["poster"]})")}) {
        const HttpResponse response = Post("/api/queue", body);
        EXPECT_EQ(response.status, 400) << body;
        EXPECT_EQ(json::parse(response.body)["status"], "error") << body;
    }
    // The path exists but takes no GET, hence 405 and not 404.
    EXPECT_EQ(Get("/api/queue").status, 405);
}

// ---- tracking, events, impression data, creatives

TEST_F(ZelkaDevTest, ClickAddressesRedirectToTheStoreAndImpressionsAnswerOk) {
    Start();
    // The 302 itself is under test, so this client has to hand it back instead of following it to
    // the public store.
    HttpClient noRedirects(false);
    const HttpResponse click =
        AwaitTask(noRedirects.GetAsync(server_.Url("/click/banner/com.brindle.tilecastle")));
    EXPECT_EQ(click.status, 302);
    EXPECT_EQ(click.Header("Location"),
              "https://play.google.com/store/apps/details?id=com.brindle.tilecastle");
    const HttpResponse impression = Get("/impression/rewarded/com.brindle.tilecastle");
    EXPECT_EQ(impression.status, 200);
    EXPECT_EQ(json::parse(impression.body)["status"], "ok");
    // Two refusals: poster is not a unit, and %0d%0a decodes to a line break, which an app name
    // may not contain.
    EXPECT_EQ(Get("/click/poster/com.brindle.tilecastle").status, 404);
    EXPECT_EQ(Get("/impression/banner/bad%0d%0aname").status, 404);
    const auto record = server_.Record();
    // Refused requests are recorded as well: the click, the impression and the two 404s make four.
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record[0]["kind"], "click");
    EXPECT_EQ(record[0]["status"], 302);
    EXPECT_EQ(record[1]["kind"], "impression");
    EXPECT_EQ(record[1]["path"], "/impression/rewarded/com.brindle.tilecastle");
}

TEST_F(ZelkaDevTest, EventsAndImpressionDataAreRecordedAndAnswered) {
    Start();
    const json event{{"tracking_idfa", "00000000-0000-0000-0000-000000000000"},
                     {"tracking_idfv", nullptr},
                     {"event_type", "display"}};
    const HttpResponse answered = Post("/api/event", event.dump());
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(json::parse(answered.body), json({{"status", "ok"}}));
    for (const char* path : {"/send-data/ironsource/v1", "/send-data/v1"}) {
        const HttpResponse data = Post(path, R"({"ad_mediation": "IronSource", "revenue": 0.01})");
        EXPECT_EQ(data.status, 200) << path;
        EXPECT_EQ(json::parse(data.body)["status"], "ok") << path;
    }
    EXPECT_EQ(Post("/api/event", "{broken").status, 400);
    const auto record = server_.Record();
    // Entries stand in the order of the requests: 0 is the event, 1 and 2 are the two impression
    // data posts, 3 is the broken body.
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record[0]["kind"], "event");
    EXPECT_EQ(record[0]["method"], "POST");
    // The body is stored as parsed JSON, so it is compared with the object and not with its text.
    EXPECT_EQ(record[0]["body"], event);
    EXPECT_EQ(record[1]["kind"], "impression-data");
    EXPECT_EQ(record[1]["body"]["revenue"], 0.01);
    EXPECT_EQ(record[2]["path"], "/send-data/v1");
    // A body that is not JSON is kept as its text.
    EXPECT_EQ(record[3]["body"], "{broken");
    EXPECT_EQ(record[3]["status"], 400);
}

TEST_F(ZelkaDevTest, RejectedImpressionDataAnswersAnErrorStatus) {
    Start({.rejectImpressionData = true});
    const HttpResponse data = Post("/send-data/ironsource/v1", "{}");
    // The rejection is told only by the body; the HTTP status stays 200. A client that looks at
    // the status code alone would take this for success.
    EXPECT_EQ(data.status, 200);
    const json body = json::parse(data.body);
    EXPECT_EQ(body["status"], "error");
    EXPECT_FALSE(body["message"].get<std::string>().empty());
    EXPECT_EQ(json::parse(Post("/api/event", "{}").body)["status"], "ok");
}

TEST_F(ZelkaDevTest, CreativesAreServedWithTheirContentTypeAndNothingOutsideTheirDirectory) {
    testing_support::TempDir dir;
    fs::create_directories(dir.Path() / "creatives");
    std::ofstream(dir.Path() / "creatives" / "a-banner.png") << "png bytes";
    std::ofstream(dir.Path() / "creatives" / "a-portrait.mp4") << "mp4 bytes";
    std::ofstream(dir.Path() / "creatives" / "fullscreen.html") << "<html></html>";
    // Lies one level above the served directory and really exists, so a 404 for it below means
    // that the path was refused and not that the file was absent.
    std::ofstream(dir.Path() / "secret.txt") << "secret";
    Start({.creatives = dir.Path() / "creatives"});
    const std::pair<const char*, const char*> served[] = {{"a-banner.png", "image/png"},
                                                          {"a-portrait.mp4", "video/mp4"},
                                                          {"fullscreen.html", "text/html"}};
    for (const auto& [file, type] : served) {
        const HttpResponse response = Get(std::string("/creatives/") + file);
        EXPECT_EQ(response.status, 200) << file;
        EXPECT_EQ(response.Header("Content-Type"), type) << file;
        EXPECT_EQ(response.body, ReadFile(dir.Path() / "creatives" / file));
    }
    // A plain ../ could be resolved by the client before sending. With the slash written as %2F,
    // the name reaches the server and decodes to ../secret.txt there.
    for (const char* path : {"/creatives/missing.png", "/creatives/..%2Fsecret.txt",
                             "/creatives/%2e%2e%2fsecret.txt", "/creatives/.hidden"})
        EXPECT_EQ(Get(path).status, 404) << path;
}

// ---- faults

TEST_F(ZelkaDevTest, StatusFaultsApplyToTheirPathOnly) {
    // Covers an exact path, a pattern ending in *, and 204, a status that carries no body and so
    // must come without the usual JSON.
    Start({.statuses = {{"api/queue", 500}, {"click/*", 404}, {"api/event", 204}}});
    const HttpResponse queue = Post("/api/queue", QueueBody({"banner"}));
    EXPECT_EQ(queue.status, 500);
    EXPECT_EQ(json::parse(queue.body)["status"], "error");
    EXPECT_EQ(Get("/click/banner/com.brindle.tilecastle").status, 404);
    const HttpResponse event = Post("/api/event", "{}");
    EXPECT_EQ(event.status, 204);
    EXPECT_EQ(event.body, "");
    EXPECT_EQ(Get("/impression/banner/com.brindle.tilecastle").status, 200);
    // Entry 0 is the queue request. Entry 3 is the impression, which no rule matches: its fault
    // member is left out altogether, not set to an empty string.
    EXPECT_EQ(server_.Record()[0]["fault"], "status");
    EXPECT_FALSE(server_.Record()[3].contains("fault"));
}

TEST_F(ZelkaDevTest, FailFirstAnswers503ToTheFirstRequestsOfItsPath) {
    Start({.failFirst = {{"api/queue", 2}}});
    // Sent first to show that the count of 2 belongs to api/queue. If this request used up one of
    // the two, the second queue request below would already get 200.
    EXPECT_EQ(Post("/api/event", "{}").status, 200) << "other paths do not count";
    EXPECT_EQ(Post("/api/queue", QueueBody({"banner"})).status, 503);
    EXPECT_EQ(Post("/api/queue", QueueBody({"banner"})).status, 503);
    EXPECT_EQ(Post("/api/queue", QueueBody({"banner"})).status, 200);
    EXPECT_EQ(Post("/api/queue", QueueBody({"banner"})).status, 200);
    std::vector<std::string> faults;
    // value() turns a missing fault member into "", so all five requests line up with the expected
    // list.
    for (const json& line : server_.Record()) faults.push_back(line.value("fault", ""));
    EXPECT_EQ(faults, (std::vector<std::string>{"", "fail-first", "fail-first", "", ""}));
}

TEST_F(ZelkaDevTest, ResetPathsGetNoResponse) {
    Start({.resets = {"api/queue"}});
    HttpRequest request{.method = "POST", .url = server_.Url("/api/queue"), .body = "{}"};
    const auto error = Failure(request);
    ASSERT_TRUE(error.has_value());
    // The error names the address that was asked, so a caller can tell which request failed.
    EXPECT_EQ(error->Source(), server_.Url("/api/queue"));
    EXPECT_EQ(Post("/api/event", "{}").status, 200);
    EXPECT_EQ(server_.Record()[0]["fault"], "reset");
    // No status was ever sent, which the record shows as 0.
    EXPECT_EQ(server_.Record()[0]["status"], 0);
}

TEST_F(ZelkaDevTest, MalformedPathsAnswerJsonThatDoesNotParse) {
    Start({.malformed = {"api/queue", "send-data/*"}});
    for (const char* path : {"/api/queue", "/send-data/ironsource/v1"}) {
        const HttpResponse response = Post(path, QueueBody({"banner"}));
        EXPECT_EQ(response.status, 200) << path;
        // With exceptions switched off, parse returns a discarded value for broken text, which can
        // be tested directly. The status is 200, so only the body gives the fault away.
        EXPECT_TRUE(json::parse(response.body, nullptr, false).is_discarded()) << response.body;
    }
    EXPECT_FALSE(json::parse(Post("/api/event", "{}").body, nullptr, false).is_discarded());
}

TEST_F(ZelkaDevTest, EmptyQueuesAnswerEmptyArraysForTheirUnits) {
    Start({.emptyQueues = {"banner"}});
    const json some = Queue({"banner", "interstitial"});
    EXPECT_EQ(some["ad_units"]["banner"], json::array());
    // An emptied unit must not affect its neighbour in the same answer.
    EXPECT_FALSE(some["ad_units"]["interstitial"].empty());
    server_.Stop();
    ZelkaDevServer all;
    // The star empties every unit. Post and Queue talk to server_, so the request to this second
    // server is put together by hand.
    all.Start({.emptyQueues = {"*"}});
    const HttpResponse response =
        AwaitTask(client_.PostAsync(all.Url("/api/queue"), QueueBody({"banner", "rewarded"}), ""));
    const json none = json::parse(response.body);
    for (const char* unit : {"banner", "video", "interstitial", "rewarded"})
        EXPECT_EQ(none["ad_units"][unit], json::array()) << unit;
}

TEST_F(ZelkaDevTest, AnswerAppReplacesTheAppOfTheAnswer) {
    // Without this option the answer names the app that asked, which is OurApp for requests made
    // by Queue.
    Start({.answerApp = "com.brindle.other"});
    EXPECT_EQ(Queue({"banner"})["app"], "com.brindle.other");
}

TEST_F(ZelkaDevTest, LatencyHoldsTheAnswerAndStopEndsIt) {
    // 60000 ms is far above both the client's 200 ms time-out and the 10 s allowed for stopping,
    // so neither check can pass merely because the latency ran out.
    Start({.latencies = {{"api/event", 60000}}});
    EXPECT_EQ(Get("/impression/banner/com.brindle.tilecastle").status, 200)
        << "other paths at once";
    HttpRequest request{.method = "POST", .url = server_.Url("/api/event"), .body = "{}"};
    request.timeoutMs = 200;
    const auto error = Failure(request);
    ASSERT_TRUE(error.has_value());
    // The text separates a time-out from other transport failures, such as a refused connection,
    // which would also produce an error here.
    EXPECT_NE(std::string(error->what()).find("No data was received"), std::string::npos);
    // The held request is let go at once: stopping does not wait out the latency.
    const auto before = std::chrono::steady_clock::now();
    server_.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

// ---- record and stopping

TEST_F(ZelkaDevTest, RecordFileHoldsOneJsonLinePerRequest) {
    testing_support::TempDir dir;
    const fs::path file = dir.Path() / "record.jsonl";
    Start({.recordFile = file});
    (void)Post("/api/queue?debug=1", QueueBody({"video"}));
    (void)Get("/impression/video/com.brindle.tilecastle");
    // Stopped before the file is read, so that no request is still adding to it. Record() stays
    // readable afterwards and serves as the reference for the file.
    server_.Stop();
    std::ifstream in(file);
    std::vector<json> lines;
    for (std::string text; std::getline(in, text);) lines.push_back(json::parse(text));
    EXPECT_EQ(lines, server_.Record());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["method"], "POST");
    // The query is split from the path: /api/queue?debug=1 is recorded as the path /api/queue and
    // the object {"debug": "1"}, with the value kept as a string.
    EXPECT_EQ(lines[0]["path"], "/api/queue");
    EXPECT_EQ(lines[0]["query"], json({{"debug", "1"}}));
    EXPECT_EQ(lines[0]["kind"], "queue");
    EXPECT_EQ(lines[0]["status"], 200);
    EXPECT_EQ(lines[0]["body"], json::parse(QueueBody({"video"})));
    EXPECT_TRUE(lines[0]["time"].get<std::string>().ends_with("Z"));
    // A request without a body is recorded with null, not with an empty string.
    EXPECT_EQ(lines[1]["body"], nullptr);
}

TEST_F(ZelkaDevTest, StopsByItselfAfterTheIdleTimeOut) {
    Start({.idleTimeout = std::chrono::milliseconds(100)});
    EXPECT_EQ(Get("/").status, 200);
    // Nobody calls Stop here, so Wait returns only if the server ends by itself. Were the idle
    // time-out broken, the test would hang at this line.
    server_.Wait();
    EXPECT_FALSE(server_.Running());
    // Url still gives the old address after the stop, and a request to it must now fail.
    EXPECT_TRUE(Failure(HttpRequest{.url = server_.Url("/")}).has_value());
}

TEST_F(ZelkaDevTest, StopsByItselfAfterTheRequestCount) {
    Start({.idleTimeout = std::chrono::milliseconds(0), .maxRequests = 2});
    EXPECT_EQ(Get("/").status, 200);
    // The idle time-out of 0 has not ended the server, and one request is below the limit of 2.
    // The next request reaches the limit and lets Wait return.
    EXPECT_TRUE(server_.Running());
    EXPECT_EQ(Get("/").status, 200);
    server_.Wait();
    EXPECT_FALSE(server_.Running());
    EXPECT_EQ(server_.Record().size(), 2u);
}

// Three requests on one libcurl handle: each opens a connection of its own unless the server
// keeps them alive, then the first one serves all three.
TEST_F(ZelkaDevTest, KeepAliveLetsAClientReuseItsConnection) {
    const struct {
        std::chrono::seconds keepAlive;
        long connections;
    } cases[] = {{std::chrono::seconds(0), 3}, {std::chrono::seconds(1), 1}};
    for (const auto& c : cases) {
        // Each case gets a server of its own because the keep-alive time is given at the start.
        ZelkaDevServer server;
        ASSERT_GT(server.Start({.keepAlive = c.keepAlive}), 0);
        CURL* easy = curl_easy_init();
        ASSERT_NE(easy, nullptr);
        const std::string url = server.Url("/impression/banner/com.brindle.tilecastle");
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        // Drops the body. The callback must return the full byte count, since libcurl takes any
        // other number as a write error. The plus sign turns the lambda into a plain function
        // pointer, which the variadic curl_easy_setopt needs.
        curl_easy_setopt(
            easy, CURLOPT_WRITEFUNCTION,
            +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
        long connections = 0;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(curl_easy_perform(easy), CURLE_OK);
            long status = 0, opened = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            // Reports the connections opened by the last transfer only, so they are added up: 1 +
            // 1 + 1 = 3 without keep-alive, 1 + 0 + 0 = 1 with it.
            curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &opened);
            EXPECT_EQ(status, 200);
            connections += opened;
        }
        // The client closes first, so the stop does not wait for the idle connection.
        curl_easy_cleanup(easy);
        server.Stop();
        EXPECT_EQ(connections, c.connections) << "keep-alive " << c.keepAlive.count() << " s";
        EXPECT_EQ(server.Record().size(), 3u);
    }
}

TEST_F(ZelkaDevTest, ServesHttpsWithTheTestCertificate) {
    const auto& certificates = test_servers::TestCertificates::Shared();
    Start({.certificate = certificates.certificate, .key = certificates.key});
    ASSERT_TRUE(server_.Url("/").starts_with("https://127.0.0.1:"));
    // Without trusting the test CA there is no exchange.
    EXPECT_TRUE(Failure(HttpRequest{.url = server_.Url("/")}).has_value());
    // Must come after the request that is expected to fail, which would otherwise succeed. client_
    // already exists at this point, so the setting has to reach existing clients too.
    tessary::DownloadWebClient::SetDefaultCaBundle(certificates.caFile.string());
    const json answer = Queue({"banner"});
    EXPECT_TRUE(answer["ad_units"]["banner"][0]["click_url"].get<std::string>().starts_with(
        "https://127.0.0.1:"));
}

TEST(ZelkaDevOptionsTest, StartFailsOnABadCatalogueOrCertificate) {
    testing_support::TempDir dir;
    // Each catalogue is paired with a piece of the expected message. The messages name the member
    // at fault by its position, such as apps[0].app_id, so that the author of a catalogue can find
    // it.
    const std::pair<const char*, const char*> catalogues[] = {
        {"not json", "not a JSON object"},
        {R"({"apps": {}})", "apps: expected a list"},
        {R"({"apps": [{"app_name": "A"}]})", "apps[0].app_id: missing"},
        {R"({"apps": [{"app_id": "a", "app_name": "A", "app_store_product_page_id": "1",
             "creative": "../a", "colour": "#000000", "units": []}]})",
         "apps[0].creative"},
        {R"({"apps": [{"app_id": "a", "app_name": "A", "app_store_product_page_id": "1",
             "creative": "a", "colour": "#000000", "units": ["poster"]}]})",
         "apps[0].units: unknown unit"},
    };
    for (const auto& [text, fault] : catalogues) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before Start reads it. Each round overwrites the same file.
        std::ofstream(dir.Path() / "catalogue.json") << text;
        ZelkaDevServer server;
        try {
            (void)server.Start({.catalogue = dir.Path() / "catalogue.json"});
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << e.what();
        }
    }
    ZelkaDevServer noKey;
    // The file exists, but it holds the last catalogue from above instead of a certificate, and no
    // key is given.
    EXPECT_THROW((void)noKey.Start({.certificate = dir.Path() / "catalogue.json"}),
                 std::runtime_error);
}

TEST(ZelkaDevOptionsTest, PathRulesAndPatterns) {
    const PathRule rule = zelka_dev::ParsePathRule("api/queue=500");
    EXPECT_EQ(rule.path, "api/queue");
    EXPECT_EQ(rule.value, 500);
    // A leading slash is dropped, so /api/event=3 and api/event=3 are the same rule.
    EXPECT_EQ(zelka_dev::ParsePathRule("/api/event=3").path, "api/event");
    // A number alone applies to every path: 250 gives the path * and the value 250.
    EXPECT_EQ(zelka_dev::ParsePathRule("250").path, "*");
    EXPECT_EQ(zelka_dev::ParsePathRule("250").value, 250);
    // In order: nothing, no value, no path, a value that is not a number, a negative one, and a
    // number followed by a unit.
    for (const char* bad : {"", "api/queue=", "=5", "api/queue=x", "api/queue=-1", "5ms"})
        EXPECT_THROW((void)zelka_dev::ParsePathRule(bad), std::invalid_argument) << bad;
    struct Match {
        const char* pattern;
        const char* path;
        bool matches;
    };
    // Without a star the whole path must match, so api/queue does not cover api/queue2. A star at
    // the end covers whatever follows, including nothing, as the pair of * and an empty path
    // shows.
    for (const Match& m :
         {Match{"api/queue", "api/queue", true}, Match{"/api/queue", "api/queue", true},
          Match{"api/queue", "api/queue2", false}, Match{"click/*", "click/banner/x", true},
          Match{"click/*", "impression/banner/x", false}, Match{"*", "", true},
          Match{"send-data/*", "send-data/v1", true}})
        EXPECT_EQ(zelka_dev::PathMatches(m.pattern, m.path), m.matches)
            << m.pattern << " " << m.path;
}

// ---- the executable and the creatives script

// Runs a program; its pid.
pid_t Spawn(const std::vector<std::string>& arguments) {
    // The pointers refer to the caller's strings, which stay alive until posix_spawn has returned.
    // The first argument must be a path to the program, because posix_spawn does not search PATH.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The argument list has to end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, with 0 for success.
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// Blocks until the child ends and reaps it, so it can be called once per pid. A child killed by a
// signal gives -1, which keeps it apart from a normal exit with 0.
int ExitStatus(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for a file to appear (the port file the server writes once it listens).
bool WaitForFile(const fs::path& file) {
    // The steady clock is not moved by changes of the system time, so the deadline holds. A file
    // that never appears gives false instead of a hang.
    const auto until = std::chrono::steady_clock::now() + testing_support::TaskDeadline;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST_F(ZelkaDevTest, ExecutableServesUntilSigtermAndWritesItsRecord) {
    testing_support::TempDir dir;
    const fs::path portFile = dir.Path() / "port";
    const fs::path record = dir.Path() / "record.jsonl";
    const fs::path game = dir.Path() / "game.json";
    const fs::path sandbox = dir.Path() / "sandbox.json";
    // One device setting and one server entry of a made-up name, so that the checks below can see
    // that both survive the merge.
    std::ofstream(game) << R"({"device": {"language": "de"}, "servers": {"other": "kept"}})";
    const pid_t pid =
        Spawn({ZELKA_DEV_BINARY, "--port-file", portFile.string(), "--record", record.string(),
               "--status", "api/event=503", "--idle-timeout", "60", "--sandbox-out",
               sandbox.string(), "--sandbox-base", game.string(), "--sandbox-ca", game.string()});
    // The sandbox file is read right after this wait, so the executable must have written it by
    // the time the port file appears.
    ASSERT_TRUE(WaitForFile(portFile));
    // stoi reads the leading digits and ignores what follows, such as a line end in the port file.
    const std::string base = "http://127.0.0.1:" + std::to_string(std::stoi(ReadFile(portFile)));
    // The game reads the sandbox written for it: the base kept, the servers section pointing here.
    const platform::Sandbox settings = platform::ParseSandbox(ReadFile(sandbox));
    EXPECT_EQ(settings.device.language, "de");
    EXPECT_EQ(settings.CrossPromoUrl(), base);
    EXPECT_EQ(settings.ImpressionEndpointUrl(), base);
    EXPECT_EQ(settings.CaBundle(), game.string());
    EXPECT_EQ(settings.servers["other"], "kept");
    EXPECT_EQ(AwaitTask(client_.PostAsync(base + "/api/event", "{}", "application/json")).status,
              503);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    // An exit status of 0 shows that the program handled SIGTERM and ended in order; death by the
    // signal would give -1.
    EXPECT_EQ(ExitStatus(pid), 0);
    // Read only after the process has ended. Exactly one request was made, so the file is a single
    // JSON document; with a second line parse would throw.
    EXPECT_EQ(json::parse(ReadFile(record))["status"], 503);
}

TEST(ZelkaDevExecutableTest, BadFlagsExitWithStatus2) {
    for (const char* flag : {"--latency=api/queue=x", "--no-such-flag", "--empty-queue=poster"}) {
        const pid_t pid = Spawn({ZELKA_DEV_BINARY, flag});
        EXPECT_NE(ExitStatus(pid), 0) << flag;
    }
    // Here the value is an argument of its own, while the flags above carry theirs after an equals
    // sign.
    EXPECT_EQ(ExitStatus(Spawn({ZELKA_DEV_BINARY, "--fail-first", "x=y"})), 2);
}

TEST(ZelkaDevCreativesTest, ScriptMakesEveryCreativeOfTheCatalogue) {
    testing_support::TempDir dir;
    const fs::path out = dir.Path() / "creatives";
    // bash is named by its full path because Spawn does not search PATH. The script gets the
    // output directory and the server executable as its arguments.
    ASSERT_EQ(ExitStatus(Spawn({"/bin/bash", ZELKA_DEV_SCRIPT, out.string(), ZELKA_DEV_BINARY})),
              0);
    const auto files = ZelkaDevServer::Creatives(ZelkaDevServer::DefaultCatalogue());
    ASSERT_FALSE(files.empty());
    for (const auto& creative : files) {
        SCOPED_TRACE(creative.file);
        const std::string bytes = ReadFile(out / creative.file);
        ASSERT_FALSE(bytes.empty());
        if (creative.kind == "png") {
            // A PNG starts with an 8-byte signature, then the IHDR chunk: 4 bytes of length, 4 of
            // type, then the width at offset 16 and the height at 20. Both take 4 bytes, so the
            // reads below need the first 24.
            ASSERT_GT(bytes.size(), 24u);
            EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
            // Reads a big-endian 32-bit number: the bytes 00 00 02 80 give 2 * 256 + 128 = 640.
            // The cast comes before the shift because char may be signed, and 80 would then turn
            // negative and spoil the upper bits.
            const auto big = [&bytes](std::size_t at) {
                return (static_cast<unsigned char>(bytes[at]) << 24) |
                       (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                       (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                       static_cast<unsigned char>(bytes[at + 3]);
            };
            EXPECT_EQ(big(16), static_cast<unsigned>(creative.width));
            EXPECT_EQ(big(20), static_cast<unsigned>(creative.height));
        } else if (creative.kind == "mp4") {
            // An MP4 file begins with a box whose first 4 bytes are its size and whose next 4 are
            // its type.
            EXPECT_EQ(bytes.substr(4, 4), "ftyp");
        } else {
            // The page must keep this placeholder as literal text; the script may not fill it in.
            EXPECT_NE(bytes.find("$asset_path_0$"), std::string::npos);
        }
    }
    // Nothing else is left in the directory (no partial files).
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(out), {})),
              files.size());
}

}  // namespace zelka_dev_tests
