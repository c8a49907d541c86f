// Offscreen frames of the SDL renderer, each beside the same engine frame with its draw list
// built but not drawn: a UI-heavy menu (60 labelled buttons) and a lit 3D stage of a few
// thousand triangles, at 540 x 960 and 1080 x 1920. Per-frame times give median and p95.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/engine/RenderScenes.h"
#include "bench/support/FrameTimes.h"
#include "engine/render/RenderHost.h"
#include "engine/render/sdl/SdlRenderer.h"

namespace {

// Takes the list and draws nothing: what the frame costs without the renderer's work.
class ListOnly final : public engine::IRenderer {
  public:
    void Render(const engine::DrawList& list) override {
        items += list.ui.size() + list.meshes.size();
    }
    bool Screenshot(const std::filesystem::path&) override { return false; }
    std::size_t items = 0;
};

engine::EngineOptions Options() {
    engine::EngineOptions options;
    options.persistentDataPath = std::filesystem::temp_directory_path() / "zoofold-render-bench";
    options.echoLogToStderr = false;
    options.batchMode = true;
    return options;
}

// Runs engine frames, timing each, and reports their median and 95th percentile.
void TimeFrames(benchmark::State& state, engine::Engine& e) {
    std::vector<double> ms;
    e.StepFrames(3);  // caches warm
    for (auto _ : state) ms.push_back(bench::TimedFrame(e));
    bench::ReportFrameTimes(state, ms);
}

template <void (*Build)(engine::Engine&)>
void DrawnFrame(benchmark::State& state) {
    engine::Engine e(Options());
    auto renderer = bench::MakeOffscreen(state, e);
    if (!renderer) return;
    engine::RenderHost::Of(e).SetRenderer(renderer.get());
    Build(e);
    TimeFrames(state, e);
    state.counters["triangles_drawn"] = static_cast<double>(renderer->MeshStats().trianglesDrawn);
    state.counters["triangles_submitted"] =
        static_cast<double>(renderer->MeshStats().trianglesSubmitted);
    state.counters["ui_items"] =
        static_cast<double>(engine::RenderHost::Of(e).LastDrawList().ui.size());
    renderer.reset();
    e.Shutdown();
}

template <void (*Build)(engine::Engine&)>
void ListOnlyFrame(benchmark::State& state) {
    engine::Engine e(Options());
    // The same layout as the drawn frame: real font measure, same screen size.
    auto renderer = bench::MakeOffscreen(state, e);
    if (!renderer) return;
    ListOnly peer;
    engine::RenderHost::Of(e).SetRenderer(&peer);
    Build(e);
    TimeFrames(state, e);
    benchmark::DoNotOptimize(peer.items);
    engine::RenderHost::Of(e).SetRenderer(nullptr);
    renderer.reset();
    e.Shutdown();
}

void UiFrame(benchmark::State& state) {
    DrawnFrame<bench::BuildUiScene>(state);
}
void UiFrameListOnly(benchmark::State& state) {
    ListOnlyFrame<bench::BuildUiScene>(state);
}
void StageFrame(benchmark::State& state) {
    DrawnFrame<bench::Build3dScene>(state);
}
void StageFrameListOnly(benchmark::State& state) {
    ListOnlyFrame<bench::Build3dScene>(state);
}

#define FRAME_SIZES Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond)
BENCHMARK(UiFrame)->FRAME_SIZES;
BENCHMARK(UiFrameListOnly)->FRAME_SIZES;
BENCHMARK(StageFrame)->FRAME_SIZES;
BENCHMARK(StageFrameListOnly)->FRAME_SIZES;

}  // namespace
