// Offscreen frames of the game at 540 x 960 (and the 1080 x 1920 reference): the "Main" screen
// with an animal on the stage under the orbit camera, and every frame of a merge sequence from
// the tap on Merge to the reveal. Per-frame times give median and p95.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/FrameTimes.h"
#include "engine/render/RenderHost.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/ui/EventSystem.h"
#include "game/catalogue/AnimalDatabase.h"
#include "game/content/GameSetup.h"
#include "game/view/AnimalViewer.h"

namespace {

engine::EngineOptions Options() {
    engine::EngineOptions options;
    options.persistentDataPath = std::filesystem::temp_directory_path() / "zoofold-game-bench";
    options.resourcesRoot = std::filesystem::path(ZOOFOLD_SOURCE_DIR) / "resources";
    options.echoLogToStderr = false;
    options.batchMode = true;
    return options;
}

void Tap(benchmark::State& state, engine::Engine& e, const char* name) {
    engine::GameObject* o = e.FindObject(name);
    if (!o) {
        state.SkipWithError((std::string("no object ") + name).c_str());
        return;
    }
    engine::EventSystem::Of(e).ExecutePointerClick(*o);
    e.StepFrames(2);
}

using bench::ReportFrameTimes;
using bench::TimedFrame;

// Each iteration is one frame of "Main" with the lion shown; the third argument picks the
// renderer's path (0 plain, 1 fast, 2 fast on one thread).
void MainFrame(benchmark::State& state) {
    std::filesystem::remove_all(Options().persistentDataPath);
    engine::Engine e(Options());
    auto renderer = bench::MakeOffscreen(state, e, bench::PathOf(state));
    if (!renderer) return;
    engine::RenderHost::Of(e).SetRenderer(renderer.get());
    zoofold::RegisterGame(e);
    zoofold::AnimalViewer::UpdateInitialAnimal(zoofold::AnimalDatabase::Find("Lion"));
    e.LoadScreen("Main");
    e.StepFrames(30);  // icons rendered, camera settled
    std::vector<double> ms;
    const std::int64_t redraws = renderer->UiLayerRedraws();
    const std::int64_t skipped = renderer->FramesSkipped();
    for (auto _ : state) ms.push_back(TimedFrame(e));
    ReportFrameTimes(state, ms);
    state.counters["ui_redraws"] = static_cast<double>(renderer->UiLayerRedraws() - redraws);
    state.counters["skipped"] = static_cast<double>(renderer->FramesSkipped() - skipped);
    state.counters["scene_px"] = static_cast<double>(renderer->MeshStats().pixelsWritten);
    renderer.reset();
    e.Shutdown();
}

// Each iteration is one frame of "Main" with the lion shown, headless without a renderer and with
// the pointer idle: the game's own per-frame work (scene, UI layout and events, stored values).
void HeadlessMainFrame(benchmark::State& state) {
    std::filesystem::remove_all(Options().persistentDataPath);
    engine::Engine e(Options());
    zoofold::RegisterGame(e);
    zoofold::AnimalViewer::UpdateInitialAnimal(zoofold::AnimalDatabase::Find("Lion"));
    e.LoadScreen("Main");
    e.StepFrames(30);
    std::vector<double> ms;
    for (auto _ : state) ms.push_back(TimedFrame(e));
    ReportFrameTimes(state, ms);
    e.Shutdown();
}

// Each iteration is a whole merge sequence, Lion + Eagle, from the tap on Merge to the reveal;
// every frame of it is timed.
void MergeSequenceFrames(benchmark::State& state) {
    std::vector<double> ms;
    constexpr int SequenceFrames = 9 * 60;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(Options().persistentDataPath);
        engine::Engine e(Options());
        auto renderer = bench::MakeOffscreen(state, e, bench::PathOf(state));
        if (!renderer) return;
        engine::RenderHost::Of(e).SetRenderer(renderer.get());
        zoofold::RegisterGame(e);
        e.LoadScreen("Main");
        e.StepFrames(5);
        Tap(state, e, "Animal:Lion");
        Tap(state, e, "PartnerList/Animal:Eagle");
        Tap(state, e, "MergeButton");
        state.ResumeTiming();
        for (int i = 0; i < SequenceFrames; ++i) ms.push_back(TimedFrame(e));
        state.PauseTiming();
        if (e.ActiveScreen() != "Merge") state.SkipWithError("the sequence did not run");
        renderer.reset();
        e.Shutdown();
        state.ResumeTiming();
    }
    ReportFrameTimes(state, ms);
}

// Each iteration is a start: the engine, the renderer, the game and "Main" made, and the first
// frame drawn. The fourth argument: 0 a fresh data directory each time (no icon cache), 1 the
// directory of the run before (a returning player).
void FirstFrame(benchmark::State& state) {
    std::vector<double> ms, made, loaded, stepped;
    const bool fresh = state.range(3) == 0;
    std::filesystem::remove_all(Options().persistentDataPath);
    for (auto _ : state) {
        state.PauseTiming();
        if (fresh) std::filesystem::remove_all(Options().persistentDataPath);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        engine::Engine e(Options());
        auto renderer = bench::MakeOffscreen(state, e, bench::PathOf(state));
        if (!renderer) return;
        engine::RenderHost::Of(e).SetRenderer(renderer.get());
        const auto t1 = std::chrono::steady_clock::now();
        zoofold::RegisterGame(e);
        e.LoadScreen("Main");
        const auto t2 = std::chrono::steady_clock::now();
        e.StepFrame();
        const auto t3 = std::chrono::steady_clock::now();
        using Ms = std::chrono::duration<double, std::milli>;
        made.push_back(Ms(t1 - t0).count());
        loaded.push_back(Ms(t2 - t1).count());
        stepped.push_back(Ms(t3 - t2).count());
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        state.PauseTiming();
        renderer.reset();
        e.Shutdown();
        state.ResumeTiming();
    }
    // The first start of the process also pays what a process does once (libraries bound,
    // fonts opened, memory first touched): shown on its own.
    if (!ms.empty()) state.counters["first_ms"] = ms.front();
    ReportFrameTimes(state, ms);
    // Medians of the parts: engine and renderer made, game registered and "Main" loaded, the
    // first frame stepped.
    for (auto* part : {&made, &loaded, &stepped}) std::sort(part->begin(), part->end());
    state.counters["made_ms"] = made[made.size() / 2];
    state.counters["loaded_ms"] = loaded[loaded.size() / 2];
    state.counters["stepped_ms"] = stepped[stepped.size() / 2];
}

BENCHMARK(MainFrame)
    ->ArgsProduct({{540}, {960}, {0, 1, 2}})
    ->ArgsProduct({{1080}, {1920}, {0, 1, 2}})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(HeadlessMainFrame)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(MergeSequenceFrames)
    ->Args({540, 960, 0})
    ->Args({540, 960, 1})
    ->Args({1080, 1920, 0})
    ->Args({1080, 1920, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FirstFrame)
    ->ArgsProduct({{540}, {960}, {0, 1}, {0, 1}})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
