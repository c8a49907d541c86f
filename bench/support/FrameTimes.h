#pragma once
// Shared pieces of the frame-time benchmarks: an offscreen renderer for a benchmark, one timed
// engine frame, and the median / 95th percentile counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/RenderHost.h"
#include "engine/render/sdl/SdlRenderer.h"

namespace bench {

// The renderer's options for a benchmark's third argument: 0 the plain path (UI drawn over the
// scene every frame, one thread, every frame drawn), 2 the fast path on one thread, anything
// else the default fast path.
inline engine::SdlRendererOptions PathOf(benchmark::State& state) {
    if (state.range(2) == 0)
        return {.retainedUi = false, .threads = 1, .skipUnchangedFrames = false};
    if (state.range(2) == 2) return {.threads = 1};
    return {};
}

// An offscreen renderer of state.range(0) x state.range(1) pixels; null (the benchmark marked
// skipped with the reason) when none can be made.
inline std::unique_ptr<engine::SdlRenderer> MakeOffscreen(benchmark::State& state,
                                                          engine::Engine& e,
                                                          engine::SdlRendererOptions options = {}) {
    std::string error;
    auto renderer = engine::SdlRenderer::Create(e, static_cast<int>(state.range(0)),
                                                static_cast<int>(state.range(1)), error, options);
    if (!renderer) state.SkipWithError(error.c_str());
    return renderer;
}

// Runs one engine frame and returns how long it took, in milliseconds.
inline double TimedFrame(engine::Engine& e) {
    const auto t0 = std::chrono::steady_clock::now();
    e.StepFrame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Reports the median and 95th percentile of the frame times, and how many there were.
inline void ReportFrameTimes(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["frames"] = static_cast<double>(ms.size());
}

}  // namespace bench
