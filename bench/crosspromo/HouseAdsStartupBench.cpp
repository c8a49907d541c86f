// Start-up to ready house ads against the development server on loopback: the cross-promotion
// service with the server connector, from Initialize until the queue of 20 promoted apps has
// been answered, every unit has an ad ready and every fetch the prewarm asks for has ended (the
// full-screen video of all 20 apps, which their interstitial and rewarded creations share, the
// first banner and square, the two host pages: 24 files); a frame every 0.1 ms. Beside the wall
// time it reports the main thread's CPU time (the service, waterfalls, connector and frame work:
// our own work on the thread that runs the game) and the process's CPU time (an upper bound of our
// work: it also holds the in-process server's threads and the transfer pool).
#include <benchmark/benchmark.h>

#include <time.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench/crosspromo/ZelkaBenchWorld.h"
#include "crosspromo/CrossPromoKinds.h"
#include "crosspromo/CrossPromoService.h"
#include "crosspromo/zelka/ZelkaConfigNode.h"
#include "crosspromo/zelka/ZelkaEnvironment.h"
#include "crosspromo/zelka/ZelkaWaterfallSource.h"
#include "engine/core/Engine.h"
#include "framework/config/Config.h"
#include "framework/config/PropertyTree.h"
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

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Startup : zelka_bench::ZelkaBenchWorld {
    tessary::HttpClient client;

    Startup() : ZelkaBenchWorld("zoofold-bench-startup") {
        const fs::path file = WriteCatalogue(Apps, [](int) { return true; });
        // Creatives of a typical size (content is not decoded here).
        const fs::path creatives = work.Path() / "creatives";
        fs::create_directories(creatives);
        for (const zelka_dev::CreativeFile& creative : zelka_dev::ZelkaDevServer::Creatives(file))
            std::ofstream(creatives / creative.file, std::ios::binary)
                << std::string(creative.kind == "mp4" ? 60000 : 4000, 'x');
        dev.Start(
            {.catalogue = file, .creatives = creatives, .idleTimeout = std::chrono::minutes(10)});
        config->serviceUrl = dev.Url("/");
        config->bannerHtmlContainer = dev.Url("/creatives/banner.html");

        tessary::CrossPromoKindTable kinds;
        kinds.waterfallsSources.push_back(
            {tessary::ZelkaWaterfallSource::FullName, [this] {
                 return std::shared_ptr<tessary::IWaterfallsSource>(
                     std::make_shared<tessary::ZelkaWaterfallSource>(Environment()));
             }});
        tessary::CrossPromoKinds::Replace(std::move(kinds));
    }
    ~Startup() { tessary::CrossPromoKinds::Reset(); }

    // Each creative fetched with the framework's HTTP client and written to the cache directory.
    tessary::AssetsDownloadManager::Downloader Downloader(int& done) {
        return [this, &done](const std::string& url, std::function<void(std::string)> succeeded,
                             std::function<void()> failed) {
            Fetch(url, std::move(succeeded), std::move(failed), done);
        };
    }
    tessary::Task<void> FetchTask(std::string url, std::function<void(std::string)> succeeded,
                                  std::function<void()> failed, int& done) {
        try {
            const tessary::HttpResponse response = co_await client.GetAsync(url);
            if (response.status != 200) {
                failed();
                co_return;
            }
            const fs::path path = work.Path() / "cache" / fs::path(url).filename();
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << response.body;
            ++done;
            succeeded(path.string());
        } catch (const std::exception&) {
            failed();
        }
    }
    void Fetch(const std::string& url, std::function<void(std::string)> succeeded,
               std::function<void()> failed, int& done) {
        tasks.push_back(FetchTask(url, std::move(succeeded), std::move(failed), done));
    }
    std::vector<tessary::Task<void>> tasks;
};

Startup& Shared() {
    static Startup startup;
    return startup;
}

void BM_HouseAdsStartupToReady20Apps(benchmark::State& state) {
    Startup& startup = Shared();
    double wall = 0, mainCpu = 0, processCpu = 0;
    int files = 0;
    for (auto _ : state) {
        fs::remove_all(startup.work.Path() / "cache");
        int done = 0;
        tessary::CrossPromoService::Dependencies dependencies;
        dependencies.config = std::make_shared<tessary::Config>(tessary::PropertyTree::Parse(
            R"({"CrossPromo":{"waterfallsSource":"tessary.ZelkaWaterfallSource",
                "embeddedSquareConfiguration":{"adsDownloadedInAdvance":20},
                "bannerConfiguration":{"adsDownloadedInAdvance":20},
                "interstitialConfiguration":{"adsDownloadedInAdvance":20},
                "rewardedConfiguration":{"adsDownloadedInAdvance":20},
                "maximumConcurrentDownloads":3}})"));
        dependencies.downloader = startup.Downloader(done);
        const auto wall0 = std::chrono::steady_clock::now();
        const double main0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        auto service = std::make_shared<tessary::CrossPromoService>(std::move(dependencies));
        service->Initialize();
        const auto ready = [&] {
            // Every fetch the prewarm asked for has ended.
            if (done == 0 || service->AssetsDownloadManager().ActiveDownloads() != 0) return false;
            for (AdUnit unit :
                 {AdUnit::EmbeddedSquare, AdUnit::Banner, AdUnit::Interstitial, AdUnit::Rewarded})
                if (!service->IsAdAvailable(unit)) return false;
            return true;
        };
        // A frame every 0.1 ms: the main thread sleeps between frames, as a game does between
        // its frames, so that its CPU time is work, not spinning.
        while (!ready()) {
            startup.engine->StepFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        mainCpu += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
        processCpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        files = done;
        service->Deinitialize();
        service.reset();
        startup.engine->StepFrames(2);
        startup.tasks.clear();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["wall_ms"] = wall / runs * 1e3;
    state.counters["main_cpu_ms"] = mainCpu / runs * 1e3;
    state.counters["process_cpu_ms"] = processCpu / runs * 1e3;
    state.counters["main_cpu_share_pct"] = wall > 0 ? mainCpu / wall * 100.0 : 0.0;
    state.counters["files"] = files;
}
BENCHMARK(BM_HouseAdsStartupToReady20Apps)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The baseline: the same frame loop for 10 ms with no house ads, whose main-thread CPU time is
// the engine's own share of the figure above.
void BM_IdleFramesFor10ms(benchmark::State& state) {
    Startup& startup = Shared();
    double mainCpu = 0;
    for (auto _ : state) {
        const double main0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        while (std::chrono::steady_clock::now() < end) {
            startup.engine->StepFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        mainCpu += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
    }
    state.counters["main_cpu_ms"] = mainCpu / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_IdleFramesFor10ms)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
