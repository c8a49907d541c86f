// A small game process for the delivery tests: an engine on the virtual clock with the
// impression tracker, which reports impressions (each with a sequence number "seq") until
// --count were generated and then runs until its queue is empty. Each generated number is
// appended to generated.txt in the data directory once the tracker has stored the record. A run
// picks up where the last one stopped, so the process can be killed at any moment and started
// again.
//
//   impression_feeder --data-dir DIR --endpoint URL --count N [--timeout-ms MS]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "framework/threading/ThreadUtility.h"
#include "sdk/Ravelin.h"
#include "sdk/revenue/AdImpressionTracker.h"
#include "tests/sdk/InFlightTransport.h"

namespace {

struct Options {
    std::filesystem::path dataDir;
    std::string endpoint;
    long count = 0;
    int timeoutMs = 250;
};

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--data-dir")
            options.dataDir = value;
        else if (name == "--endpoint")
            options.endpoint = value;
        else if (name == "--count")
            options.count = std::strtol(value, nullptr, 10);
        else if (name == "--timeout-ms")
            options.timeoutMs = static_cast<int>(std::strtol(value, nullptr, 10));
        else
            return false;
    }
    return !options.dataDir.empty() && !options.endpoint.empty() && options.count > 0;
}

// The next sequence number: past every one noted and every one still queued.
std::int64_t NextSeq(const std::filesystem::path& noted,
                     const ravelin::AdImpressionTracker& tracker) {
    std::int64_t next = 0;
    std::ifstream in(noted);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) next = std::max<std::int64_t>(next, std::stoll(line) + 1);
    for (const auto& record : tracker.Impressions()) {
        const auto seq = record.find("seq");
        if (seq != record.end() && seq->is_number_integer())
            next = std::max(next, seq->get<std::int64_t>() + 1);
    }
    return next;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: impression_feeder --data-dir DIR --endpoint URL --count N "
                     "[--timeout-ms MS]\n");
        return 2;
    }
    engine::EngineOptions engineOptions;
    engineOptions.persistentDataPath = options.dataDir;
    engineOptions.echoLogToStderr = false;
    engineOptions.batchMode = true;
    engine::Engine engine(engineOptions);
    tessary::ThreadUtility::SetMainThreadId();
    engine.RegisterScreen("Main", [](engine::Engine& e) { e.CreateObject("Screen Object"); });
    engine.LoadScreen("Main");
    if (!ravelin::Ravelin::Instance()) return 3;

    auto transport = std::make_shared<testing_support::InFlightTransport>(
        ravelin::MakeHttpImpressionTransport(options.endpoint, options.timeoutMs));
    ravelin::AdImpressionTracker::SetTransport(transport);
    auto& tracker = engine.CreateObject(ravelin::AdImpressionTracker::ObjectName)
                        .AddComponent<ravelin::AdImpressionTracker>();
    tracker.Initialize();

    const std::filesystem::path noted = options.dataDir / "generated.txt";
    std::int64_t next = NextSeq(noted, tracker);
    std::FILE* notes = std::fopen(noted.c_str(), "a");
    if (!notes) return 4;
    std::printf("run from seq %lld with %zu queued\n", static_cast<long long>(next),
                tracker.Impressions().size());
    std::fflush(stdout);

    // Bounded: the test gives a run 150 s; this stops well after that.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (std::uint64_t frame = 0; std::chrono::steady_clock::now() < end; ++frame) {
        if (next < options.count && frame % 5 < 2) {
            nlohmann::json impression = {{"adUnit", "rewarded_video"}, {"placement", "Claim"},
                                         {"adNetwork", "sandbox"},     {"instanceName", "Sandbox"},
                                         {"revenue", 0.002},           {"seq", next}};
            tracker.TrackImpression(&impression, "IronSource", 0.002);
            std::fprintf(notes, "%lld\n", static_cast<long long>(next));
            std::fflush(notes);
            ++next;
        }
        if (next >= options.count && tracker.Impressions().empty()) {
            std::printf("done at seq %lld\n", static_cast<long long>(next));
            std::fclose(notes);
            engine.Shutdown();
            return 0;
        }
        engine.StepFrame();
        tessary::ThreadUtility::InvokeAwaitingCallbacks();
        if (transport->InFlight() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::fclose(notes);
    return 1;
}
