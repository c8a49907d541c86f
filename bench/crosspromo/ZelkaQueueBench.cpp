// The server connector's start-up exchange against the development server on loopback, with a
// catalogue of 20 promoted apps (80 queue elements over the four units): from Initialize to the
// last unit's waterfall handed over (request built, sent, answer parsed and converted, frames
// pumped as fast as they run), beside the bare HTTP exchange of the same request with the same
// client; the difference is the connector's own work. The parse of that answer alone is measured
// too.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/crosspromo/ZelkaBenchWorld.h"
#include "crosspromo/IAdUnitController.h"
#include "crosspromo/zelka/ZelkaConfigNode.h"
#include "crosspromo/zelka/ZelkaWaterfallSource.h"
#include "crosspromo/zelka/ZelkaWireRecords.h"
#include "engine/core/Engine.h"
#include "framework/threading/FrameHostService.h"
#include "framework/threading/ThreadUtility.h"
#include "framework/util/Application.h"
#include "framework/web/HttpClient.h"
#include "metadata/IApplicationMetadataService.h"
#include "tests/support/servers/ServerScript.h"
#include "tools/zelka-dev/ZelkaDevServer.h"

namespace {

namespace fs = std::filesystem;
using tessary::AdUnit;

constexpr int Apps = 20;

class CountingController final : public tessary::IAdUnitController {
  public:
    std::size_t deliveries = 0;
    std::size_t entries = 0;
    [[nodiscard]] bool IsAvailable() const override { return deliveries > 0; }
    void Initialize() override {}
    void Deinitialize() override {}
    std::shared_ptr<tessary::IAd> GetAdForPlacement(std::string_view) override { return nullptr; }
    void SetWaterfallsData(const std::vector<tessary::WaterfallEntry>& list) override {
        ++deliveries;
        entries += list.size();
    }
    bool IsAdAvailableForPlacement(std::string_view) override { return false; }
    void AdvanceQueue(std::string_view) override {}
};

struct World : zelka_bench::ZelkaBenchWorld {
    World() : ZelkaBenchWorld("zoofold-bench-zelka") {
        const fs::path file = WriteCatalogue(Apps, [](int i) { return i % 2 == 0; });
        dev.Start({.catalogue = file, .idleTimeout = std::chrono::minutes(10)});
        config->serviceUrl = dev.Url("/");
    }
};

World& Shared() {
    static World world;
    return world;
}

void BM_ZelkaQueueToWaterfalls20Apps(benchmark::State& state) {
    World& world = Shared();
    std::size_t entries = 0;
    double frameCpu = 0;
    for (auto _ : state) {
        std::map<AdUnit, std::shared_ptr<CountingController>> controllers;
        for (AdUnit unit :
             {AdUnit::EmbeddedSquare, AdUnit::Banner, AdUnit::Interstitial, AdUnit::Rewarded})
            controllers[unit] = std::make_shared<CountingController>();
        tessary::ZelkaWaterfallSource source(world.Environment());
        source.Initialize([&](AdUnit unit) -> std::shared_ptr<tessary::IAdUnitController> {
            return controllers.at(unit);
        });
        frameCpu += world.PumpUntilCountingFrames([&] {
            for (const auto& [unit, controller] : controllers)
                if (controller->deliveries == 0) return false;
            return true;
        });
        entries = 0;
        for (const auto& [unit, controller] : controllers) entries += controller->entries;
        source.Deinitialize();
    }
    state.counters["entries"] = static_cast<double>(entries);
    // What the frames that deliver the answer cost the main thread.
    state.counters["frames_cpu_ms"] = frameCpu / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_ZelkaQueueToWaterfalls20Apps)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void BM_BareQueueExchange20Apps(benchmark::State& state) {
    World& world = Shared();
    tessary::HttpClient client;
    const std::string url = tessary::ReplaceUrlPath(world.config->serviceUrl, "api/queue");
    const std::string body = zelka_bench::QueueBody();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto task = client.PostAsync(url, body, std::string(tessary::JsonContentType));
        world.PumpUntil([&] { return task.IsCompleted(); });
        bytes = task.Result().body.size();
    }
    state.counters["answerBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BareQueueExchange20Apps)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

std::string QueueAnswer() {
    World& world = Shared();
    tessary::HttpClient client;
    auto task = client.PostAsync(tessary::ReplaceUrlPath(world.config->serviceUrl, "api/queue"),
                                 zelka_bench::QueueBody(), std::string(tessary::JsonContentType));
    world.PumpUntil([&] { return task.IsCompleted(); });
    return task.Result().body;
}

void BM_QueueAnswerParse20Apps(benchmark::State& state) {
    const std::string answer = QueueAnswer();
    for (auto _ : state) {
        auto parsed = tessary::ParseQueueResponse(answer);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(answer.size()));
}
BENCHMARK(BM_QueueAnswerParse20Apps)->Unit(benchmark::kMicrosecond);

// The peer: the JSON library's own parse of the same text into a document, nothing read from it.
void BM_JsonDocumentParse20Apps(benchmark::State& state) {
    const std::string answer = QueueAnswer();
    for (auto _ : state) {
        auto document = nlohmann::json::parse(answer);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(answer.size()));
}
BENCHMARK(BM_JsonDocumentParse20Apps)->Unit(benchmark::kMicrosecond);

}  // namespace
