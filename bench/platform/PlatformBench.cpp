// The simulated device's two hot paths, each beside its baseline in the same run:
// - an analytics event with five parameters, from the bridge call (a new android.os.Bundle, five
//   puts, the static logEvent) to its line in the vendor record, beside a bare nlohmann-json
//   object build of the same line plus one buffered file append;
// - the hand-off of a platform-thread callback to the main thread through
//   ThreadUtility::ExecuteOnMainThread and the frame host, counted in frames.
// Both records write to /dev/null, so the figures hold no disk noise.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "framework/threading/FrameHostService.h"
#include "framework/threading/ThreadUtility.h"
#include "platform/android/JavaObject.h"
#include "platform/android/SimulatedClasses.h"
#include "platform/device/Device.h"
#include "platform/record/VendorRecord.h"

namespace {

using namespace platform::android;

std::unique_ptr<engine::Engine> MakeEngine(const char* name) {
    const auto dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir);
    const auto record = dir / platform::VendorRecord::FileName;
    std::error_code ec;
    std::filesystem::remove(record, ec);
    std::filesystem::create_symlink("/dev/null", record, ec);
    engine::EngineOptions options;
    options.persistentDataPath = dir;
    options.echoLogToStderr = false;
    options.batchMode = true;
    return std::make_unique<engine::Engine>(options);
}

void LogEventThroughBridge(benchmark::State& state) {
    auto engine = MakeEngine("zoofold-bench-platform");
    auto& device = platform::Device::Of(*engine);
    const JavaClass analytics(AnalyticsClass);
    analytics.CallStatic("setConsent", true);
    for (auto _ : state) {
        JavaObject bundle = JavaObject::New(BundleClass);
        bundle.Call("putString", "animal_a", "Lion");
        bundle.Call("putString", "animal_b", "Eagle");
        bundle.Call("putInt", "level", std::int32_t{7});
        bundle.Call("putDouble", "play_time", 182.5);
        bundle.Call("putBoolean", "first_merge", true);
        analytics.CallStatic("logEvent", "animal_merged", bundle.Instance());
    }
    device.Record().Flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LogEventThroughBridge);

void BareJsonLineAppend(benchmark::State& state) {
    std::FILE* out = std::fopen("/dev/null", "ab");
    std::setvbuf(out, nullptr, _IOFBF, 64 * 1024);
    for (auto _ : state) {
        nlohmann::json parameters;
        parameters["animal_a"] = "Lion";
        parameters["animal_b"] = "Eagle";
        parameters["level"] = 7;
        parameters["play_time"] = 182.5;
        parameters["first_merge"] = true;
        nlohmann::json line;
        line["time"] = "2026-12-25T03:05:22.123Z";
        line["vendor"] = "firebase-analytics";
        line["call"] = "logEvent";
        line["arguments"]["name"] = "animal_merged";
        line["arguments"]["parameters"] = std::move(parameters);
        line["fate"] = "delivered";
        std::string text = line.dump();
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), out);
    }
    std::fclose(out);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareJsonLineAppend);

// A callback posted on the platform thread crosses to the main thread, where the frame host
// pumps the queue once per frame. Arg 0: the main thread runs frames back to back while the
// platform thread works; arg 1: the callback is already queued when the next frame starts.
void PlatformCallbackHandOff(benchmark::State& state) {
    auto engine = MakeEngine("zoofold-bench-handoff");
    tessary::ThreadUtility::SetMainThreadId();
    auto host = std::make_unique<tessary::FrameHostService>();
    host->Initialize();
    auto& device = platform::Device::Of(*engine);
    const bool queuedFirst = state.range(0) == 1;
    std::int64_t frames = 0;
    for (auto _ : state) {
        std::atomic<bool> arrived{false};
        device.Thread().Post([&arrived] {
            tessary::ThreadUtility::ExecuteOnMainThread([&arrived] { arrived = true; });
        });
        if (queuedFirst) device.WaitIdle();
        while (!arrived) {
            engine->StepFrame();
            ++frames;
        }
    }
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
    host->Deinitialize();
    engine->Shutdown();
}
BENCHMARK(PlatformCallbackHandOff)->Arg(0)->Arg(1);

}  // namespace
