// What a playing video costs the main thread per engine frame, with the decoder working ahead on
// its own thread while the frame does other work (the game's own share of a 30 fps frame),
// beside the same playback with no work between frames, where every frame waits for its
// decode: the cost decoding on the main thread would have. A 640 x 360 MPEG-4 clip at 30 fps
// with noise in every frame (costly to decode), looping.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/media/VideoPlayer.h"
#include "tests/support/media/VideoClip.h"

namespace {

const std::filesystem::path& ClipFile() {
    static const std::filesystem::path file = [] {
        const auto dir = std::filesystem::temp_directory_path() / "zoofold-media-bench";
        std::filesystem::create_directories(dir);
        const auto path = dir / "noise-640x360.mp4";
        testing_support::WriteVideoClip(path,
                                        {640, 360, 30, testing_support::DistinctColours(60), true});
        return path;
    }();
    return file;
}

void Spin(std::chrono::microseconds work) {
    const auto end = std::chrono::steady_clock::now() + work;
    while (std::chrono::steady_clock::now() < end) {
    }
}

// Argument: microseconds of other work between frames.
void BM_VideoFrameOnMainThread(benchmark::State& state) {
    engine::EngineOptions options;
    options.persistentDataPath = std::filesystem::temp_directory_path() / "zoofold-media-bench";
    options.echoLogToStderr = false;
    options.batchMode = true;
    engine::Engine engine(options);
    engine.GetTime().SetTargetFrameRate(30);
    auto& player = engine.CreateObject("Video").AddComponent<engine::VideoPlayer>();
    player.isLooping = true;
    player.SetUrl(ClipFile().string());
    engine.StepFrames(2);
    if (!player.IsPrepared()) state.SkipWithError("the clip does not play");
    const std::chrono::microseconds work(state.range(0));
    const auto shownBefore = player.TargetTexture()->version;
    for (auto _ : state) {
        Spin(work);
        const auto start = std::chrono::steady_clock::now();
        engine.StepFrame();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["framesShown"] =
        static_cast<double>(player.TargetTexture()->version - shownBefore);
    engine.Shutdown();
}
BENCHMARK(BM_VideoFrameOnMainThread)
    ->Arg(0)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(150);

}  // namespace
