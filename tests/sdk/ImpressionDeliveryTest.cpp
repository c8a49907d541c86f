// Every impression reported with revenue reaches a real endpoint on loopback over HTTP, through
// 500s, stalls past the client's time-out, cut responses and non-JSON answers (those dropped by
// rule, with their log), and through the game being killed with SIGKILL at random moments and
// restarted (a child process feeds impressions; the stored queue resumes).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/sdk/ImpressionEndpointServer.h"
#include "tests/sdk/InFlightTransport.h"
#include "tests/sdk/RevenueFixture.h"
#include "tools/zelka-dev/ZelkaDevServer.h"

namespace {

using ravelin::AdImpressionTracker;
using testing_support::CountDeliveries;
using testing_support::EndpointAnswer;
using testing_support::ImpressionEndpointServer;
using Clock = std::chrono::steady_clock;

// The client gives up on a stalled answer after this long without data.
constexpr int ClientTimeoutMs = 250;

class ImpressionDeliveryTest : public testing_support::RevenueFixture {
  protected:
    // The tracker with its attempt limit on the wall clock, as in the game.
    void StartNetworkTracker() {
        StartTracker(RemoteValues{});
        AdImpressionTracker::SetAttemptClock({});
    }
    // Runs frames until `done` holds, giving the network wall-clock time only while a post is
    // out; false when `limit` of wall-clock time passed first.
    bool RunUntil(const testing_support::InFlightTransport& transport,
                  const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > end) return false;
            E().StepFrame();
            if (transport.InFlight() > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
};

TEST_F(ImpressionDeliveryTest, EveryImpressionReachesTheEndpointThroughServerFaults) {
    ImpressionEndpointServer server(ImpressionEndpointServer::RandomPlan(
        15, {.status500 = 0.15, .stall = 0.04, .cut = 0.1, .notJson = 0.04, .rejected = 0.04}));
    StartNetworkTracker();
    auto transport = std::make_shared<testing_support::InFlightTransport>(
        ravelin::MakeHttpImpressionTransport(server.Url(), ClientTimeoutMs));
    AdImpressionTracker::SetTransport(transport);

    constexpr int Count = 150;
    std::set<std::int64_t> generated;
    std::int64_t frame = 0;
    const bool finished = RunUntil(
        *transport,
        [&] {
            // Impressions arrive in bursts while earlier ones are still being sent.
            if (generated.size() < Count && ++frame % 7 < 3) {
                const auto seq = static_cast<std::int64_t>(generated.size());
                nlohmann::json impression = Impression(0.001, seq % 5 == 0 ? "Rewarded" : "Main");
                impression["seq"] = seq;
                Tracker().TrackImpression(&impression, "IronSource", 0.001);
                generated.insert(seq);
            }
            return generated.size() == Count && Tracker().Impressions().empty();
        },
        std::chrono::seconds(150));
    server.Stop();
    const auto receipts = server.Receipts();
    const auto figures = CountDeliveries(receipts, generated);
    std::printf("server faults: %s\n", figures.Text().c_str());
    RecordProperty("figures", figures.Text());
    ASSERT_TRUE(finished) << figures.Text();

    EXPECT_EQ(figures.lost, 0u);
    EXPECT_EQ(figures.duplicates, 0u);
    EXPECT_EQ(figures.outOfOrder, 0u);
    EXPECT_EQ(figures.delivered + figures.droppedByRule, static_cast<std::size_t>(Count));
    EXPECT_GT(figures.attempts, static_cast<std::size_t>(Count));  // faults were met
    // Each drop by rule is logged with its reason.
    EXPECT_EQ(Lines(engine::LogLevel::Error, "Can't Deserialize server response").size(),
              figures.answers.count(EndpointAnswer::NotJson)
                  ? figures.answers.at(EndpointAnswer::NotJson)
                  : 0u);
    EXPECT_EQ(Lines(engine::LogLevel::Error, "Server Error :: rejected").size(),
              figures.answers.count(EndpointAnswer::Rejected)
                  ? figures.answers.at(EndpointAnswer::Rejected)
                  : 0u);
    for (const auto& receipt : receipts) {
        EXPECT_EQ(receipt.path, "/send-data/ironsource/v1");
        EXPECT_EQ(receipt.contentType, "application/json");
    }
    EXPECT_FALSE(E().Prefs().HasKey(AdImpressionTracker::ImpressionListKey));
    EXPECT_DOUBLE_EQ(Tracker().FailCount(), 0.0);
    EXPECT_NEAR(Tracker().GetLifetimeRevenue(), 0.001 * Count, 1e-9);
}

// The endpoint address from the sandbox's servers setting, over the default transport.
TEST_F(ImpressionDeliveryTest, SandboxEndpointSettingIsWhereRecordsGo) {
    ImpressionEndpointServer server(nullptr);
    platform::Sandbox sandbox;
    sandbox.serverSettings.impressionEndpoint = server.Url();
    D().Configure(sandbox);
    Start();
    Settle(0.2);
    if (D().Popup().IsShowing()) D().Popup().Accept();
    auto& tracker =
        E().CreateObject(AdImpressionTracker::ObjectName).AddComponent<AdImpressionTracker>();
    tracker.Initialize();
    EXPECT_EQ(AdImpressionTracker::Endpoint(), server.Url());
    for (int i = 0; i < 3; ++i) {
        nlohmann::json impression = Impression(0.01);
        impression["seq"] = i;
        tracker.TrackImpression(&impression, i == 1 ? "MoPub" : "IronSource", 0.01);
    }
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (!tracker.Impressions().empty() && Clock::now() < end) {
        E().StepFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    server.Stop();
    const auto receipts = server.Receipts();
    ASSERT_EQ(receipts.size(), 3u);
    EXPECT_EQ(receipts[0].path, "/send-data/ironsource/v1");
    EXPECT_EQ(receipts[1].path, "/send-data/v1");
    EXPECT_EQ(receipts[1].record["ad_mediation"], "MoPub");
    EXPECT_EQ(receipts[2].record["seq"], 2);
    EXPECT_EQ(
        Lines(engine::LogLevel::Info, "AdImpressionTracker :: SendingImpressionData :: OK").size(),
        3u);
}

// The development server's impression-data endpoints with its faults: the first answers 503,
// every answer late, MoPub's answered with broken JSON; then an endpoint that cuts every
// connection, and the queue moving on to a working one.
TEST_F(ImpressionDeliveryTest, DevelopmentServerFaultsAndItsRecord) {
    StartNetworkTracker();
    AdImpressionTracker::SetTransport(nullptr);  // the HTTP client, to the endpoint setting
    const std::filesystem::path recordFile = DataDir() / "zelka-record.jsonl";
    zelka_dev::ZelkaDevServer faulty;
    faulty.Start({.recordFile = recordFile,
                  .latencies = {{"send-data/*", 30}},
                  .failFirst = {{"send-data/*", 3}},
                  .malformed = {"send-data/v1"},
                  .idleTimeout = std::chrono::seconds(60)});
    AdImpressionTracker::SetEndpoint(faulty.Url("/"));
    const auto runUntil = [this](const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames && !done(); ++i) {
            E().StepFrame();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return done();
    };
    std::int64_t seq = 0;
    const auto track = [this, &seq](const char* mediation) {
        nlohmann::json impression = Impression(0.01);
        impression["seq"] = seq++;
        Tracker().TrackImpression(&impression, mediation, 0.01);
    };
    for (int i = 0; i < 8; ++i) track(i % 4 == 3 ? "MoPub" : "IronSource");
    ASSERT_TRUE(runUntil([this] { return Tracker().Impressions().empty(); }, 60000));
    faulty.Stop();

    std::vector<nlohmann::json> lines;
    {
        std::ifstream in(recordFile);
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line));
    }
    ASSERT_EQ(lines.size(), 8u + 3u);
    std::vector<std::int64_t> answered;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].dump());
        EXPECT_EQ(lines[i]["method"], "POST");
        if (i < 3) {
            EXPECT_EQ(lines[i]["fault"], "fail-first");
            EXPECT_EQ(lines[i]["body"]["seq"], 0);  // the same record, retried
            continue;
        }
        answered.push_back(lines[i]["body"]["seq"].get<std::int64_t>());
        const bool moPub = lines[i]["body"]["ad_mediation"] == "MoPub";
        EXPECT_EQ(lines[i]["path"], moPub ? "/send-data/v1" : "/send-data/ironsource/v1");
        EXPECT_EQ(lines[i].value("fault", ""), moPub ? "malformed" : "");
    }
    EXPECT_EQ(answered, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Lines(engine::LogLevel::Error, "Can't Deserialize server response").size(), 2u);
    EXPECT_EQ(Lines(engine::LogLevel::Info, "SendingImpressionData :: OK").size(), 6u);

    // Every connection cut: the records wait, stored, while the game plays on.
    zelka_dev::ZelkaDevServer cutting;
    cutting.Start({.resets = {"send-data/*"}, .idleTimeout = std::chrono::seconds(60)});
    AdImpressionTracker::SetEndpoint(cutting.Url("/"));
    for (int i = 0; i < 3; ++i) track("IronSource");
    EXPECT_TRUE(runUntil([this] { return Tracker().FailCount() >= 3.0f; }, 60000));
    EXPECT_GE(cutting.Requests(), 3u);
    EXPECT_EQ(Tracker().Impressions().size(), 3u);
    EXPECT_EQ(
        nlohmann::json::parse(E().Prefs().GetString(AdImpressionTracker::ImpressionListKey)).size(),
        3u);
    cutting.Stop();

    // A working endpoint: the queue drains in order.
    zelka_dev::ZelkaDevServer working;
    working.Start({.idleTimeout = std::chrono::seconds(60)});
    AdImpressionTracker::SetEndpoint(working.Url("/"));
    ASSERT_TRUE(runUntil([this] { return Tracker().Impressions().empty(); }, 200000));
    working.Stop();
    std::vector<std::int64_t> delivered;
    for (const auto& line : working.Record()) delivered.push_back(line["body"]["seq"]);
    EXPECT_EQ(delivered, (std::vector<std::int64_t>{8, 9, 10}));
    EXPECT_FLOAT_EQ(Tracker().FailCount(), 0.0f);
}

// ---- killed and restarted

std::set<std::int64_t> ReadGenerated(const std::filesystem::path& file) {
    std::set<std::int64_t> ids;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) ids.insert(static_cast<std::int64_t>(std::stoll(line)));
    return ids;
}

// Starts the feeder on `dataDir`; its output goes to `log`.
pid_t StartFeeder(const std::filesystem::path& dataDir, const std::string& endpoint, int count,
                  const std::filesystem::path& log) {
    const std::string countText = std::to_string(count);
    const std::string timeoutText = std::to_string(ClientTimeoutMs);
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* out = std::fopen(log.c_str(), "a");
        if (out) {
            dup2(fileno(out), STDOUT_FILENO);
            dup2(fileno(out), STDERR_FILENO);
        }
        execl(ZOOFOLD_IMPRESSION_FEEDER, ZOOFOLD_IMPRESSION_FEEDER, "--data-dir", dataDir.c_str(),
              "--endpoint", endpoint.c_str(), "--count", countText.c_str(), "--timeout-ms",
              timeoutText.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The feeder's exit status, or -1 when it was still running after `limit` (then killed).
int WaitFeeder(pid_t pid, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(ImpressionDeliveryTest, KilledAtRandomMomentsTheStoredQueueResumesAndNothingIsLost) {
    ImpressionEndpointServer server(ImpressionEndpointServer::RandomPlan(
        77, {.status500 = 0.15, .stall = 0.03, .cut = 0.1, .notJson = 0.03, .rejected = 0.03}));
    const std::filesystem::path dataDir = DataDir() / "feeder";
    std::filesystem::create_directories(dataDir);
    const std::filesystem::path log = DataDir() / "feeder.log";
    constexpr int Count = 300;
    constexpr int Kills = 25;

    std::mt19937 random(2026);
    int killedWhileWaiting = 0;
    for (int round = 0; round < Kills; ++round) {
        const pid_t pid = StartFeeder(dataDir, server.Url(), Count, log);
        ASSERT_GT(pid, 0);
        const int delayMs = std::uniform_int_distribution<int>(20, 400)(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        if (kill(pid, SIGKILL) == 0) ++killedWhileWaiting;
        int status = 0;
        waitpid(pid, &status, 0);
    }
    // The last run is left to finish: every record generated and the queue empty.
    const pid_t last = StartFeeder(dataDir, server.Url(), Count, log);
    const int exitCode = WaitFeeder(last, std::chrono::seconds(150));
    server.Stop();

    const auto receipts = server.Receipts();
    std::set<std::int64_t> generated = ReadGenerated(dataDir / "generated.txt");
    // A kill between storing a record and noting it still counts it once the server saw it.
    for (const auto& receipt : receipts)
        if (receipt.record.is_object() && receipt.record.contains("seq"))
            generated.insert(receipt.record["seq"].get<std::int64_t>());
    const auto figures = CountDeliveries(receipts, generated);
    std::printf("killed %d times: %s\n", killedWhileWaiting, figures.Text().c_str());
    RecordProperty("figures", figures.Text());

    std::ifstream feederLog(log);
    const std::string feederText((std::istreambuf_iterator<char>(feederLog)),
                                 std::istreambuf_iterator<char>());
    ASSERT_EQ(exitCode, 0) << feederText.substr(feederText.size() > 4000 ? feederText.size() - 4000
                                                                         : 0);
    EXPECT_EQ(generated.size(), static_cast<std::size_t>(Count));
    EXPECT_EQ(*generated.begin(), 0);
    EXPECT_EQ(*generated.rbegin(), Count - 1);
    EXPECT_EQ(figures.lost, 0u);
    EXPECT_EQ(figures.outOfOrder, 0u);
    EXPECT_EQ(figures.delivered + figures.droppedByRule, static_cast<std::size_t>(Count));
    EXPECT_GT(killedWhileWaiting, Kills / 2);
}

}  // namespace
