// 200 files of 16 KiB from the local nginx: through AssetsDownloadManager (three at a time, via
// the asset service into its cache, completions handed to the main thread, frames pumped as fast
// as they run), beside `curl --parallel --parallel-max 3` fetching the same list. Each iteration
// starts with an empty cache.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/service/AssetsServices.h"
#include "bench/support/LocalNginx.h"
#include "crosspromo/AssetsDownloadManager.h"
#include "engine/core/Engine.h"
#include "framework/services/Core.h"
#include "framework/services/ServiceTable.h"
#include "framework/threading/ThreadUtility.h"
#include "framework/util/Application.h"
#include "tests/support/servers/ServerScript.h"

namespace {

namespace fs = std::filesystem;
// One iteration moves 200 x 16,384 = 3,276,800 bytes of content on either side of the comparison.
constexpr int Files = 200;
constexpr std::size_t FileSize = 16 * 1024;

struct Setup {
    test_servers::ScratchDir work{"zoofold-bench-work"};
    std::vector<std::string> urls;

    Setup() {
        for (int i = 0; i < Files; ++i)
            urls.push_back(bench::LocalNginx::Server().HttpUrl(
                bench::LocalNginx::File("creatives/" + std::to_string(i) + ".bin", FileSize)));
    }
};

Setup& Shared() {
    // Built on the first call and kept until exit, so both benchmarks fetch the same URLs and
    // share one scratch directory, each in its own subdirectories.
    static Setup setup;
    return setup;
}

void BM_AssetsDownloadManager200x16KiB(benchmark::State& state) {
    Setup& setup = Shared();
    const fs::path data = setup.work.Path() / "data";
    const fs::path resources = setup.work.Path() / "resources";
    fs::create_directories(resources / "Core");
    // The configuration is an empty JSON object, written before the engine is created with this
    // resources root.
    std::ofstream(resources / "Core" / "config.json") << "{}";
    engine::EngineOptions options;
    options.persistentDataPath = data;
    options.resourcesRoot = resources;
    options.echoLogToStderr = false;
    options.batchMode = true;
    engine::Engine engine(options);
    tessary::Application::CacheRuntimeValues();
    // This thread also steps the frames below, so it is the one registered as the main thread.
    tessary::ThreadUtility::SetMainThreadId();
    // The table, with the asset services appended to the framework's own, has to be in place
    // before Initialize.
    tessary::Core::UseServiceTable(
        tessary::ServiceTable::Framework().Append(tessary::AssetsServices::Table()));
    tessary::Core::Initialize();
    // Start-up gets at most ten frames and stops at the first one that finds the framework
    // initialized; none of this is timed.
    for (int i = 0; i < 10 && !tessary::Core::IsInitialized(); ++i) engine.StepFrames(1);
    if (!tessary::Core::IsInitialized()) {
        state.SkipWithError("the framework did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(data / "Temp");
        // A new manager per iteration carries no queue over from the last. It is destroyed at the
        // end of the loop body, after timing has resumed, so its teardown counts too.
        auto manager = std::make_unique<tessary::AssetsDownloadManager>();
        std::vector<std::shared_ptr<tessary::AdData>> creations;
        for (const std::string& url : setup.urls) {
            creations.push_back(std::make_shared<tessary::AdData>());
            creations.back()->remoteContentAssetUrl = url;
        }
        state.ResumeTiming();
        for (std::size_t i = 0; i < creations.size(); ++i)
            manager->QueueAssetDownload(setup.urls[i], true, creations[i], 2);
        // The scan stops at the first creation that is not ready, so a frame costs between 1 and
        // 200 checks.
        const auto ready = [&] {
            for (const auto& creation : creations)
                if (!creation->ContentAssetReady()) return false;
            return true;
        };
        // Completions reach the main thread through frames, so waiting without stepping would
        // never see them; the yield gives the other threads a chance to run.
        while (!ready()) {
            engine.StepFrames(1);
            std::this_thread::yield();
        }
    }
    tessary::Core::Deinitialize();
    engine.StepFrames(1);
    state.SetItemsProcessed(state.iterations() * Files);
}
BENCHMARK(BM_AssetsDownloadManager200x16KiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

void BM_CurlParallel3_200x16KiB(benchmark::State& state) {
    Setup& setup = Shared();
    const fs::path out = setup.work.Path() / "curl";
    const fs::path list = setup.work.Path() / "curl-list.txt";
    {
        // The inner scope closes the stream, so the whole list is on disk before curl reads it.
        // File 7 is saved as curl/f7.
        std::ofstream config(list);
        for (int i = 0; i < Files; ++i)
            config << "url = \"" << setup.urls[static_cast<std::size_t>(i)] << "\"\noutput = \""
                   << (out / ("f" + std::to_string(i))).string() << "\"\n";
    }
    // With --fail an HTTP error status becomes a nonzero exit code, which the check in the loop
    // relies on.
    const std::string command =
        "curl --silent --show-error --fail --no-progress-meter --parallel --parallel-max 3 "
        "--config '" +
        list.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        // curl does not create the output directory by itself here, so it is made again after the
        // untimed removal.
        fs::create_directories(out);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * Files);
}
// The transfers run in a child process, whose work this process's own CPU time would not show,
// hence real time. It includes starting the shell and curl.
BENCHMARK(BM_CurlParallel3_200x16KiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
