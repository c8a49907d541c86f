// Cold start of the game, in process: a fresh data directory every iteration, the runner's own
// start (`zoofold --headless` with a sandbox whose stand-in latencies are all 0) to the first
// frame and to `InitializationComplete`, with the start-up timeline split by service; beside a
// bare engine run that loads the same catalogue, configuration document and "Main" without any
// service, to its first frame and through the same number of frames. The whole process is timed
// too (`zoofold --headless` through the same frames on a fresh directory, wall clock).
//
// A fresh install waits for the consent answer: the simulated player taps "AcceptButton" on the
// privacy popup as soon as it is on screen, through the same script path a `tap` line takes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The player on a fresh install: taps "AcceptButton" once the privacy popup shows it.
class ConsentPlayer {
  public:
    // After frame `frame`; false when the tap went wrong.
    bool AfterFrame(engine::Engine& engine, long frame) {
        if (!tap_) {
            if (done_) return true;
            engine::GameObject* button = engine.FindObject("AcceptButton");
            if (!button || !button->ActiveInHierarchy()) return true;
            tapFrame_ = frame;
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
    [[nodiscard]] long TapFrame() const noexcept { return tapFrame_; }

  private:
    long tapFrame_ = 0;
    std::optional<engine::ScriptRunner> tap_;
    bool done_ = false;
    std::string error_;
};

// One start of the game through the runner.
struct GameRun {
    std::string error;  // empty when it reached InitializationComplete
    double firstFrameMs = 0;
    double completeMs = 0;
    double beforeEngineMs = 0;  // the runner's work before the engine (sandbox, data directory)
    long frames = 0;
    long tapFrame = 0;
    std::vector<tessary::TimelineEntry> timeline;
};

GameRun RunGame(const std::filesystem::path& dataDir) {
    GameRun run;
    zoofold::RunOptions options;
    options.headless = true;
    options.dataDir = dataDir;
    options.sandbox = SandboxFile();
    options.frames = MaxFrames;
    ConsentPlayer player;
    std::optional<double> first, done;
    const auto t0 = Clock::now();
    options.afterFrame = [&](engine::Engine& engine) {
        ++run.frames;
        if (!first) {
            first = Ms(Clock::now() - t0).count();
            run.beforeEngineMs = *first - tessary::StartupTimeline::WallNow() * 1000.0;
        }
        if (!player.AfterFrame(engine, run.frames)) {
            run.error = "the consent tap failed: " + player.Error();
            return false;
        }
        if (ravelin::Ravelin::InitializationComplete()) {
            done = Ms(Clock::now() - t0).count();
            return false;
        }
        return true;
    };
    options.atEnd = [&](engine::Engine&) { run.timeline = tessary::StartupTimeline::Entries(); };
    const int status = zoofold::Runner(options, zoofold::SetUpGame, "Main").Run();
    if (run.error.empty() && status != 0) run.error = "the runner failed";
    if (run.error.empty() && (!first || !done)) run.error = "InitializationComplete not reached";
    run.firstFrameMs = first.value_or(0);
    run.completeMs = done.value_or(0);
    run.tapFrame = player.TapFrame();
    return run;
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

struct BareRun {
    std::string error;
    double firstFrameMs = 0;
    double framesMs = 0;  // through all its frames
    // Its pieces: engine, game and data, configuration; "Main" loaded; the first frame.
    double setUpMs = 0, screenMs = 0, stepMs = 0;
};

// The engine with the game's catalogue, configuration document and "Main", and no service.
BareRun RunBare(const std::filesystem::path& dataDir, long frames) {
    BareRun run;
    const auto t0 = Clock::now();
    engine::EngineOptions eo;
    eo.persistentDataPath = dataDir;
    eo.batchMode = true;
    engine::Engine engine(eo);
    engine.App().SetBatchMode(true);
    zoofold::RegisterGame(engine);
    if (std::string error = zoofold::LoadGameDataOrError(engine); !error.empty()) {
        run.error = std::move(error);
        return run;
    }
    benchmark::DoNotOptimize(tessary::ConfigTools::LoadConfig());
    zoofold::AdManager::SetSdk(std::make_shared<NoSdk>());
    engine::Screen::Of(engine).SetSize(540, 960);
    const auto t1 = Clock::now();
    if (!engine.LoadScreen("Main")) {
        run.error = "\"Main\" did not load";
        return run;
    }
    const auto t2 = Clock::now();
    engine.StepFrame();
    const auto t3 = Clock::now();
    run.firstFrameMs = Ms(t3 - t0).count();
    run.setUpMs = Ms(t1 - t0).count();
    run.screenMs = Ms(t2 - t1).count();
    run.stepMs = Ms(t3 - t2).count();
    for (long i = 1; i < frames; ++i) engine.StepFrame();
    run.framesMs = Ms(Clock::now() - t0).count();
    return run;
}

// Pieces of the runner's own start on the timeline, not services.
bool IsRunnerPiece(const tessary::TimelineEntry& e) {
    return e.kind == tessary::TimelineEntry::Kind::Runner;
}

// The frames the game's start took, for the whole-process run.
struct StartFrames {
    long tap = 0;
    long complete = 0;
};
std::optional<StartFrames> gFrames;

// Each iteration starts the game and runs the bare engine through as many frames, each on a
// fresh data directory, in alternating order, so that a change of machine load hits both alike.
void ColdStartSideBySide(benchmark::State& state) {
    std::vector<double> first, complete, beforeEngine, frames, taps, bareFirst, bareFrames;
    std::vector<double> bareSetUp, bareScreen, bareStep;
    std::map<std::string, std::vector<double>> callMs;  // per service and piece: main thread
    std::map<std::string, std::vector<double>> stepMs;  // per SDK step: wall time reached
    std::map<std::string, bool> runnerPiece;
    bool gameFirst = true;
    for (auto _ : state) {
        bench_support::TempDirectory gameData("zoofold-coldstart");
        bench_support::TempDirectory bareData("zoofold-coldstart-bare");
        GameRun game;
        BareRun bare;
        if (gameFirst || frames.empty()) {
            game = RunGame(gameData.Path());
            bare = RunBare(bareData.Path(), game.frames);
        } else {
            bare = RunBare(bareData.Path(), static_cast<long>(frames.back()));
            game = RunGame(gameData.Path());
        }
        gameFirst = !gameFirst;
        if (!game.error.empty() || !bare.error.empty()) {
            state.SkipWithError((game.error.empty() ? bare.error : game.error).c_str());
            return;
        }
        first.push_back(game.firstFrameMs);
        complete.push_back(game.completeMs);
        beforeEngine.push_back(game.beforeEngineMs);
        frames.push_back(static_cast<double>(game.frames));
        taps.push_back(static_cast<double>(game.tapFrame));
        bareFirst.push_back(bare.firstFrameMs);
        bareFrames.push_back(bare.framesMs);
        bareSetUp.push_back(bare.setUpMs);
        bareScreen.push_back(bare.screenMs);
        bareStep.push_back(bare.stepMs);
        for (const tessary::TimelineEntry& e : game.timeline) {
            if (e.kind == tessary::TimelineEntry::Kind::Step) {
                stepMs[e.name].push_back(e.wallBegin * 1000.0);
            } else {
                callMs[e.name].push_back(e.callSeconds * 1000.0);
                runnerPiece[e.name] = IsRunnerPiece(e);
            }
        }
        state.SetIterationTime(game.completeMs / 1000.0);
    }
    gFrames = StartFrames{static_cast<long>(Median(taps)), static_cast<long>(Median(frames))};
    state.counters["first_frame_ms"] = Median(first);
    state.counters["complete_ms"] = Median(complete);
    state.counters["complete_frames"] = Median(frames);
    state.counters["consent_tap_frame"] = Median(taps);
    state.counters["before_engine_ms"] = Median(beforeEngine);
    state.counters["bare_first_frame_ms"] = Median(bareFirst);
    state.counters["bare_frames_ms"] = Median(bareFrames);
    state.counters["bare:set-up"] = Median(bareSetUp);
    state.counters["bare:first screen"] = Median(bareScreen);
    state.counters["bare:first frame"] = Median(bareStep);
    // The goal: the game's start within 1.2x of the bare one.
    state.counters["ratio_first_frame"] = Median(first) / Median(bareFirst);
    state.counters["ratio_complete"] = Median(complete) / Median(bareFrames);
    double services = 0;
    for (const auto& [name, ms] : callMs) {
        const double median = Median(ms);
        state.counters[(runnerPiece[name] ? "runner:" : "call:") + name] = median;
        if (!runnerPiece[name]) services += median;
    }
    state.counters["services_calls_ms"] = services;
    for (const char* step : {"SDK started", "framework up", "InitializationComplete"})
        if (const auto it = stepMs.find(step); it != stepMs.end())
            state.counters[std::string("at:") + step] = Median(it->second);
}

// The whole process, a few times: exec, dynamic loading, the start, the same frames as the
// in-process run (up to the popup, the tap, on to InitializationComplete) and the exit.
void WholeProcess(benchmark::State& state) {
    if (!gFrames) {
        state.SkipWithError("run after ColdStartSideBySide (it sets the number of frames)");
        return;
    }
    const long before = gFrames->tap;
    const long after = std::max(1L, gFrames->complete - before - 2);
    bench_support::TempDirectory scripts("zoofold-coldstart-script");
    const std::string script = (scripts.Path() / "accept.script").string();
    std::ofstream(script) << "frames " << before << "\ntap AcceptButton\nframes " << after
                          << "\nquit\n";
    std::vector<double> wall;
    for (auto _ : state) {
        bench_support::TempDirectory data("zoofold-coldstart-process");
        const std::string dataDir = data.Path().string();
        const std::string sandbox = SandboxFile().string();
        std::vector<std::string> args = {ZOOFOLD_BINARY, "--headless", "--data-dir", dataDir,
                                         "--sandbox",    sandbox,      "--script",   script};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const auto t0 = Clock::now();
        pid_t pid = 0;
        int status = -1;
        if (posix_spawn(&pid, ZOOFOLD_BINARY, &actions, nullptr, argv.data(), environ) == 0)
            waitpid(pid, &status, 0);
        const double ms = Ms(Clock::now() - t0).count();
        posix_spawn_file_actions_destroy(&actions);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("zoofold failed");
            return;
        }
        wall.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["wall_ms"] = Median(wall);
    state.counters["frames"] = static_cast<double>(before + 2 + after);
}

BENCHMARK(ColdStartSideBySide)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeProcess)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
