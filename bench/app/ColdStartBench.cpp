// Cold start of the game, in process: a fresh data directory every iteration, the runner's own
// start (`zoofold --headless` with a sandbox whose stand-in latencies are all 0) to the first
// frame and to `InitializationComplete`, with the start-up timeline split by service; beside a
// bare engine run that loads the same catalogue, configuration document and "Main" without any
// service, to its first frame and through the same number of frames. The whole process is timed
// once at the end (`zoofold --headless --frames N` on a fresh directory, wall clock).
//
// A fresh install waits for the consent answer: the simulated player taps "AcceptButton" on the
// privacy popup as soon as it is on screen, through the same script path a `tap` line takes.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/zoofold/Runner.h"
#include "bench/support/TempDirectory.h"
#include "engine/core/GameObject.h"
#include "engine/script/ScriptRunner.h"
#include "engine/ui/Screen.h"
#include "framework/config/ConfigTools.h"
#include "framework/services/StartupTimeline.h"
#include "game/ads/AdManager.h"
#include "game/ads/AdsSdk.h"
#include "game/content/GameSetup.h"
#include "sdk/Ravelin.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Every stand-in answers at once; the servers are closed loopback ports, so nothing leaves the
// machine and a refused connection costs no waiting.
constexpr const char* ZeroLatencySandbox = R"({
  "device": {"advertisingIdLatencySeconds": 0},
  "remoteConfig": {"latencySeconds": 0, "initializeLatencySeconds": 0},
  "adNetwork": {"initLatencySeconds": 0, "interstitial": {"latencySeconds": 0},
                "rewarded": {"latencySeconds": 0}, "banner": {"latencySeconds": 0}},
  "attribution": {"delaySeconds": 0},
  "social": {"initLatencySeconds": 0},
  "servers": {"crossPromo": "http://127.0.0.1:9", "impressionEndpoint": "http://127.0.0.1:9",
              "connectivityProbe": "http://127.0.0.1:9/"}
})";

// No run waits forever: a start-up that has not completed by then is reported as an error.
constexpr long MaxFrames = 5000;

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const std::filesystem::path& SandboxFile() {
    static bench_support::TempDirectory dir("zoofold-coldstart-sandbox");
    static const std::filesystem::path file = [] {
        const auto path = dir.Path() / "zero-latency.json";
        std::ofstream(path) << ZeroLatencySandbox;
        return path;
    }();
    return file;
}

// What the services run measured, for the bare run to compare with.
struct ServicesFigures {
    double firstFrameMs = 0;
    double completeMs = 0;
    long completeFrames = 0;
};
std::optional<ServicesFigures> gServices;

// The player on a fresh install: taps "AcceptButton" once the privacy popup shows it.
class ConsentPlayer {
  public:
    // After a frame; false when the tap went wrong.
    bool AfterFrame(engine::Engine& engine) {
        if (!tap_) {
            if (done_) return true;
            engine::GameObject* button = engine.FindObject("AcceptButton");
            if (!button || !button->ActiveInHierarchy()) return true;
            tap_.emplace(engine::ScriptRunner::FromText("tap AcceptButton", "cold-start"));
        }
        if (tap_->Step(engine)) return true;
        const bool ok = tap_->Result().status == 0;
        if (!ok) error_ = tap_->Result().message;
        tap_.reset();
        done_ = true;
        return ok;
    }
    [[nodiscard]] const std::string& Error() const noexcept { return error_; }

  private:
    std::optional<engine::ScriptRunner> tap_;
    bool done_ = false;
    std::string error_;
};

void ServicesColdStart(benchmark::State& state) {
    std::vector<double> firstFrame, complete, frames;
    std::map<std::string, std::vector<double>> callMs;  // per service: main-thread time
    std::map<std::string, std::vector<double>> stepMs;  // per SDK step: wall time reached
    for (auto _ : state) {
        state.PauseTiming();
        bench_support::TempDirectory data("zoofold-coldstart");
        state.ResumeTiming();

        zoofold::RunOptions options;
        options.headless = true;
        options.dataDir = data.Path();
        options.sandbox = SandboxFile();
        options.frames = MaxFrames;
        ConsentPlayer player;
        long frame = 0;
        std::optional<double> first, done;
        std::string problem;
        const auto t0 = Clock::now();
        options.afterFrame = [&](engine::Engine& engine) {
            ++frame;
            if (!first) first = Ms(Clock::now() - t0).count();
            if (!player.AfterFrame(engine)) {
                problem = "the consent tap failed: " + player.Error();
                return false;
            }
            if (ravelin::Ravelin::InitializationComplete()) {
                done = Ms(Clock::now() - t0).count();
                return false;
            }
            return true;
        };
        options.atEnd = [&](engine::Engine&) {
            for (const tessary::TimelineEntry& e : tessary::StartupTimeline::Entries()) {
                if (e.kind == tessary::TimelineEntry::Kind::Step)
                    stepMs[e.name].push_back(e.wallBegin * 1000.0);
                else
                    callMs[e.name].push_back(e.callSeconds * 1000.0);
            }
        };
        const int status = zoofold::Runner(options, zoofold::SetUpGame, "Main").Run();
        if (status != 0 || !problem.empty() || !first || !done) {
            state.SkipWithError(!problem.empty() ? problem.c_str()
                                : status != 0    ? "the runner failed"
                                                 : "InitializationComplete was not reached");
            return;
        }
        firstFrame.push_back(*first);
        complete.push_back(*done);
        frames.push_back(static_cast<double>(frame));
        state.SetIterationTime(*done / 1000.0);
    }
    ServicesFigures figures{Median(firstFrame), Median(complete),
                            static_cast<long>(Median(frames))};
    gServices = figures;
    state.counters["first_frame_ms"] = figures.firstFrameMs;
    state.counters["complete_ms"] = figures.completeMs;
    state.counters["complete_frames"] = static_cast<double>(figures.completeFrames);
    double services = 0;
    for (const auto& [name, ms] : callMs) {
        const double median = Median(ms);
        services += median;
        state.counters["call:" + name] = median;
    }
    state.counters["calls_total_ms"] = services;
    for (const char* step : {"SDK started", "framework up", "InitializationComplete"})
        if (const auto it = stepMs.find(step); it != stepMs.end())
            state.counters[std::string("at:") + step] = Median(it->second);
}

// The game's ads front with nothing behind it: the bare run starts no SDK.
class NoSdk final : public zoofold::IAdsSdk {
  public:
    void StartRavelin() override {}
    bool InitializationComplete() override { return false; }
    bool IsInterstitialReady(std::string_view) override { return false; }
    void ShowInterstitial(std::string_view) override {}
    bool IsRewardedReady(std::string_view, bool) override { return false; }
    void ShowRewarded(std::string_view) override {}
    void TrackNoRewardedVideo(std::string_view) override {}
    void ShowBanner() override {}
    void HideBanner() override {}
};

void BareEngine(benchmark::State& state) {
    if (!gServices) {
        state.SkipWithError("run after ServicesColdStart (it sets the number of frames)");
        return;
    }
    const long frames = std::max(1L, gServices->completeFrames);
    std::vector<double> firstFrame, allFrames;
    for (auto _ : state) {
        state.PauseTiming();
        bench_support::TempDirectory data("zoofold-coldstart-bare");
        state.ResumeTiming();
        const auto t0 = Clock::now();
        engine::EngineOptions eo;
        eo.persistentDataPath = data.Path();
        eo.batchMode = true;
        engine::Engine engine(eo);
        engine.App().SetBatchMode(true);
        zoofold::RegisterGame(engine);
        if (const std::string error = zoofold::LoadGameDataOrError(engine); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(tessary::ConfigTools::LoadConfig());
        zoofold::AdManager::SetSdk(std::make_shared<NoSdk>());
        engine::Screen::Of(engine).SetSize(540, 960);
        if (!engine.LoadScreen("Main")) {
            state.SkipWithError("\"Main\" did not load");
            return;
        }
        engine.StepFrame();
        firstFrame.push_back(Ms(Clock::now() - t0).count());
        for (long i = 1; i < frames; ++i) engine.StepFrame();
        const double all = Ms(Clock::now() - t0).count();
        allFrames.push_back(all);
        state.SetIterationTime(all / 1000.0);
        state.PauseTiming();
        engine.Shutdown();
        state.ResumeTiming();
    }
    const double first = Median(firstFrame), all = Median(allFrames);
    state.counters["first_frame_ms"] = first;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["frames_ms"] = all;
    // The goal: the game's start within 1.2x of the bare one.
    state.counters["ratio_first_frame"] = gServices->firstFrameMs / first;
    state.counters["ratio_complete"] = gServices->completeMs / all;
}

// The whole process, once: exec, dynamic loading, the start, the frames and the exit.
void WholeProcess(benchmark::State& state) {
    const long frames = gServices ? std::max(1L, gServices->completeFrames) : 700;
    bench_support::TempDirectory scripts("zoofold-coldstart-script");
    const auto script = scripts.Path() / "accept.script";
    // The popup is on screen from the first frame; the tap takes two.
    std::ofstream(script) << "frames 1\ntap AcceptButton\nframes " << frames << "\nquit\n";
    std::vector<double> wall;
    for (auto _ : state) {
        state.PauseTiming();
        bench_support::TempDirectory data("zoofold-coldstart-process");
        const std::string command = std::string("'") + ZOOFOLD_BINARY +
                                    "' --headless --data-dir '" + data.Path().string() +
                                    "' --sandbox '" + SandboxFile().string() + "' --script '" +
                                    script.string() + "' >/dev/null 2>&1";
        state.ResumeTiming();
        const auto t0 = Clock::now();
        const int status = std::system(command.c_str());
        const double ms = Ms(Clock::now() - t0).count();
        if (status != 0) {
            state.SkipWithError("zoofold failed");
            return;
        }
        wall.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["wall_ms"] = Median(wall);
    state.counters["frames"] = static_cast<double>(frames + 3);
}

BENCHMARK(ServicesColdStart)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BareEngine)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeProcess)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
