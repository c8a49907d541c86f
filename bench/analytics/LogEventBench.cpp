// An analytics event with five parameters from the game's call to its line in the vendor record
// (the game's front, the Firebase analytics service, the bundle over the Android bridge, the
// analytics stand-in and the record's buffered append, flushed as a frame would), beside a bare
// peer in the same run: a JSON object of the same five parameters built with nlohmann-json and
// appended as one line to a buffered file. Then the main-thread hand-off of a platform callback,
// reported in frames.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "framework/services/Core.h"
#include "framework/services/CoreStartup.h"
#include "framework/threading/ThreadUtility.h"
#include "game/ads/AnalyticsManager.h"
#include "platform/device/Device.h"
#include "remoteconfig/RemoteConfigModule.h"

namespace {

namespace fs = std::filesystem;

// How many events the record buffers before a flush (a frame's worth at a busy moment).
constexpr int FlushEvery = 16;

const zoofold::EventParameters& FiveParameters() {
    static const zoofold::EventParameters parameters{{"animal", "ligle"},
                                                     {"parent_a", "lion"},
                                                     {"parent_b", "eagle"},
                                                     {"level", "3"},
                                                     {"collection", "12"}};
    return parameters;
}

fs::path FreshDirectory(const char* name) {
    const fs::path dir =
        fs::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    return dir;
}

// An engine with the framework started and Analytics consent granted, so events are delivered.
class StartedGame {
  public:
    StartedGame() : dir_(FreshDirectory("zoofold-logevent-bench-")) {
        tessary::RegisterRemoteConfigModule();
        engine::EngineOptions options;
        options.persistentDataPath = dir_;
        options.echoLogToStderr = false;
        options.batchMode = true;
        engine_ = std::make_unique<engine::Engine>(options);
        engine_->Prefs().SetInt("consent_status_PrivacyPolicy", 1);
        engine_->Prefs().SetInt("consent_status_Analytics", 1);
        engine_->RegisterScreen("Main", [](engine::Engine&) {});
        tessary::CoreStartup::Install(*engine_);
        engine_->LoadScreen("Main");
        Settle(30);
    }
    ~StartedGame() {
        engine_->Shutdown();
        engine_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    StartedGame(const StartedGame&) = delete;
    StartedGame& operator=(const StartedGame&) = delete;

    void Settle(int frames) {
        for (int i = 0; i < frames; ++i) {
            engine_->StepFrame();
            platform::Device::Of(*engine_).WaitIdle();
        }
    }
    [[nodiscard]] engine::Engine& Engine() { return *engine_; }
    [[nodiscard]] bool Ready() const { return tessary::Core::IsInitialized(); }

  private:
    fs::path dir_;
    std::unique_ptr<engine::Engine> engine_;
};

void BM_LogEvent_GameToRecord(benchmark::State& state) {
    StartedGame game;
    if (!game.Ready()) {
        state.SkipWithError("the framework did not start");
        return;
    }
    platform::VendorRecord& record = platform::Device::Of(game.Engine()).Record();
    const std::string name = "animal_merged";
    int pending = 0;
    for (auto _ : state) {
        zoofold::AnalyticsManager::TrackEvent(name, FiveParameters());
        if (++pending == FlushEvery) {
            record.Flush();
            pending = 0;
        }
    }
    record.Flush();
    state.SetItemsProcessed(state.iterations());
    // Every event made its line: the record's "logEvent" lines per iteration (about 1).
    std::ifstream in(record.File());
    long lines = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("\"call\":\"logEvent\"") != std::string::npos) ++lines;
    state.counters["record_lines_per_event"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LogEvent_GameToRecord);

void BM_LogEvent_BareJsonAppend(benchmark::State& state) {
    const fs::path dir = FreshDirectory("zoofold-logevent-peer-");
    {
        std::ofstream out(dir / "peer.jsonl", std::ios::app);
        const std::string name = "animal_merged";
        int pending = 0;
        for (auto _ : state) {
            nlohmann::json parameters = nlohmann::json::object();
            for (const auto& [key, value] : FiveParameters()) parameters[key] = value;
            const nlohmann::json line{{"time", "2026-12-25T03:05:22.123Z"},
                                      {"vendor", "firebase-analytics"},
                                      {"call", "logEvent"},
                                      {"arguments", {{"name", name}, {"parameters", parameters}}},
                                      {"fate", "delivered"}};
            out << line.dump() << '\n';
            if (++pending == FlushEvery) {
                out.flush();
                pending = 0;
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogEvent_BareJsonAppend);

// A callback queued from the platform thread runs at the next frame's pump: frames from the
// queueing to the run, counted over many callbacks.
void BM_PlatformCallbackHandOff(benchmark::State& state) {
    StartedGame game;
    if (!game.Ready()) {
        state.SkipWithError("the framework did not start");
        return;
    }
    platform::Device& device = platform::Device::Of(game.Engine());
    long totalFrames = 0;
    for (auto _ : state) {
        std::atomic<bool> ran{false};
        device.Thread().Post(
            [&ran] { tessary::ThreadUtility::ExecuteOnMainThread([&ran] { ran = true; }); });
        device.WaitIdle();
        int frames = 0;
        while (!ran) {
            game.Engine().StepFrame();
            ++frames;
        }
        totalFrames += frames;
    }
    state.counters["frames_per_hand_off"] =
        benchmark::Counter(static_cast<double>(totalFrames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlatformCallbackHandOff)->Iterations(200);

}  // namespace
