// Start-up to ready house ads against the development server on loopback: the cross-promotion
// service with the server connector, from Initialize until the queue of 20 promoted apps has
// been answered, every unit has an ad ready and every fetch the prewarm asks for has ended (the
// full-screen video of all 20 apps, which their interstitial and rewarded creations share, the
// first banner and square, the two host pages: 24 files); a frame every 0.1 ms. The same run
// against a server that waits 50 ms before each answer, as a mobile round trip does, puts the
// loopback figures in context.
//
// The split of the wall time:
// - own work: CPU time our client code spends on the start-up's path on any of our threads,
//   read from per-thread CPU clocks: the main thread inside Initialize and inside each frame
//   (the service, waterfalls, connector, the callbacks the frame delivers and the frame itself),
//   and the framework's transfer pool (requests, file writes). Not counted: the development
//   server's threads (its work on loopback is the network's), the main thread's sleep between
//   frames and the benchmark's own readiness check.
// - network wait: the rest of the wall time, during which a request is outstanding and our
//   client does nothing. Where our threads work at once, their CPU times add up, so the wait
//   is a lower bound.
// Every frame of the loop is counted as own work, also those with nothing to deliver;
// BM_IdleFramesFor10ms shows what such a frame costs. BM_BareTransfers24Files, the peer, makes
// the same exchanges with libcurl alone: the floor of fetching and storing the files here.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
#include "framework/threading/ThreadPool.h"
#include "framework/threading/ThreadUtility.h"
#include "framework/util/Application.h"
#include "framework/web/FileDownloadRequest.h"
#include "metadata/IApplicationMetadataService.h"
#include "tests/support/servers/ServerScript.h"
#include "tools/zelka-dev/ZelkaDevServer.h"

namespace {

namespace fs = std::filesystem;
using tessary::AdUnit;

constexpr int Apps = 20;
// Milliseconds the distant server waits before each answer.
constexpr long DistantLatencyMs = 50;

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double PoolCpuSeconds() {
    return std::chrono::duration<double>(tessary::ThreadUtility::Pool().CpuTime()).count();
}

// The main thread's CPU time spent in `step`.
template <class F>
double MainCpuOf(const F& step) {
    const double start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    step();
    return CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
}

struct Startup : zelka_bench::ZelkaBenchWorld {
    Startup() : ZelkaBenchWorld("zoofold-bench-startup") {
        const fs::path file = WriteCatalogue(Apps, [](int) { return true; });
        // Creatives of a typical size (content is not decoded here).
        const fs::path creatives = work.Path() / "creatives";
        fs::create_directories(creatives);
        for (const zelka_dev::CreativeFile& creative : zelka_dev::ZelkaDevServer::Creatives(file))
            std::ofstream(creatives / creative.file, std::ios::binary)
                << std::string(creative.kind == "mp4" ? 60000 : 4000, 'x');
        // Connections kept open between requests, as a production server keeps them.
        dev.Start({.catalogue = file,
                   .creatives = creatives,
                   .keepAlive = std::chrono::seconds(1),
                   .idleTimeout = std::chrono::minutes(10)});
        // The same answers after a mobile round trip.
        distant.Start({.catalogue = file,
                       .creatives = creatives,
                       .latencies = {{"*", DistantLatencyMs}},
                       .keepAlive = std::chrono::seconds(1),
                       .idleTimeout = std::chrono::minutes(10)});

        tessary::CrossPromoKindTable kinds;
        kinds.waterfallsSources.push_back(
            {tessary::ZelkaWaterfallSource::FullName, [this] {
                 return std::shared_ptr<tessary::IWaterfallsSource>(
                     std::make_shared<tessary::ZelkaWaterfallSource>(Environment()));
             }});
        tessary::CrossPromoKinds::Replace(std::move(kinds));
    }
    ~Startup() {
        distant.Stop();
        tessary::CrossPromoKinds::Reset();
    }

    // The connector asks `server` (the queue, the banner host page; the creatives follow from
    // its answers).
    void Use(const zelka_dev::ZelkaDevServer& server) {
        config->serviceUrl = server.Url("/");
        config->bannerHtmlContainer = server.Url("/creatives/banner.html");
    }

    // Each creative streamed to the cache directory by the framework's file download on the
    // transfer pool; its end is delivered on the main thread.
    tessary::AssetsDownloadManager::Downloader Downloader(int& done) {
        return [this, &done](const std::string& url, std::function<void(std::string)> succeeded,
                             std::function<void()> failed) {
            const std::string path = (work.Path() / "cache" / fs::path(url).filename()).string();
            auto download = std::make_unique<tessary::FileDownloadRequest>(url, path);
            download->SetOverwriteIfExists(true);
            download->SetDispatchEventsInMainThread(true);
            download->Succeded().Add([&done, path, succeeded = std::move(succeeded)] {
                ++done;
                succeeded(path);
            });
            download->Failed().Add([failed = std::move(failed)] { failed(); });
            download->StartDownload();
            downloads.push_back(std::move(download));
        };
    }
    std::vector<std::unique_ptr<tessary::FileDownloadRequest>> downloads;
    zelka_dev::ZelkaDevServer distant;
};

Startup& Shared() {
    static Startup startup;
    return startup;
}

// Argument: the server's latency in milliseconds (0: loopback as it is).
void BM_HouseAdsStartupToReady20Apps(benchmark::State& state) {
    Startup& startup = Shared();
    if (state.range(0) == 0)
        startup.Use(startup.dev);
    else
        startup.Use(startup.distant);
    double wall = 0, mainCpu = 0, poolCpu = 0, processCpu = 0;
    int files = 0, frames = 0;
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
        const double pool0 = PoolCpuSeconds();
        const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        std::shared_ptr<tessary::CrossPromoService> service;
        mainCpu += MainCpuOf([&] {
            service = std::make_shared<tessary::CrossPromoService>(std::move(dependencies));
            service->Initialize();
        });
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
            mainCpu += MainCpuOf([&] { startup.engine->StepFrames(1); });
            ++frames;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        poolCpu += PoolCpuSeconds() - pool0;
        processCpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        files = done;
        service->Deinitialize();
        service.reset();
        startup.engine->StepFrames(2);
        startup.downloads.clear();
    }
    const double runs = static_cast<double>(state.iterations());
    const double own = mainCpu + poolCpu;
    state.counters["wall_ms"] = wall / runs * 1e3;
    state.counters["own_ms"] = own / runs * 1e3;
    state.counters["own_main_ms"] = mainCpu / runs * 1e3;
    state.counters["own_pool_ms"] = poolCpu / runs * 1e3;
    state.counters["network_ms"] = std::max(0.0, wall - own) / runs * 1e3;
    state.counters["own_pct"] = wall > 0 ? own / wall * 100.0 : 0.0;
    state.counters["process_cpu_ms"] = processCpu / runs * 1e3;
    state.counters["frames"] = frames / runs;
    state.counters["files"] = files;
}
BENCHMARK(BM_HouseAdsStartupToReady20Apps)
    ->Arg(0)
    ->Arg(DistantLatencyMs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The peer: the same 25 exchanges with libcurl alone on one thread, nothing of ours: the queue
// request, then the same 24 files three at a time on one multi handle (connections kept between
// runs), each written to a temporary file and renamed into place. Its CPU time is the floor of
// fetching and storing these files on this machine.
class BareTransfers {
  public:
    static constexpr int Parallel = 3;

    BareTransfers()
        : multi_(curl_multi_init()),
          json_(curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8")) {
        for (Slot& slot : slots_) slot.easy = curl_easy_init();
    }
    ~BareTransfers() {
        for (Slot& slot : slots_) curl_easy_cleanup(slot.easy);
        curl_multi_cleanup(multi_);
        curl_slist_free_all(json_);
    }
    BareTransfers(const BareTransfers&) = delete;
    BareTransfers& operator=(const BareTransfers&) = delete;

    // The number of files stored.
    int Run(const zelka_dev::ZelkaDevServer& server, const std::string& queueBody,
            const fs::path& directory) {
        std::vector<std::string> files{"app0-square.mp4", "app0-banner.png", "banner.html",
                                       "fullscreen.html"};
        for (int i = 0; i < Apps; ++i) files.push_back("app" + std::to_string(i) + "-portrait.mp4");
        Slot& queue = slots_[0];
        curl_easy_setopt(queue.easy, CURLOPT_POSTFIELDS, queueBody.c_str());
        curl_easy_setopt(queue.easy, CURLOPT_HTTPHEADER, json_);
        Start(queue, server.Url("/api/queue"), {});
        long status = 0;
        Drive([&](Slot& slot) { curl_easy_getinfo(slot.easy, CURLINFO_RESPONSE_CODE, &status); });
        if (status != 200) return 0;
        curl_easy_setopt(queue.easy, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(queue.easy, CURLOPT_HTTPGET, 1L);
        std::size_t next = 0;
        int stored = 0;
        const auto startNext = [&](Slot& slot) {
            if (next < files.size()) {
                Start(slot, server.Url("/creatives/" + files[next]), directory / files[next]);
                ++next;
            }
        };
        for (Slot& slot : slots_) startNext(slot);
        Drive([&](Slot& slot) {
            if (Store(slot)) ++stored;
            startNext(slot);
        });
        return stored;
    }

  private:
    struct Slot {
        CURL* easy = nullptr;
        std::string body;
        fs::path destination;
        bool running = false;
    };

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* slot) {
        static_cast<Slot*>(slot)->body.append(data, size * count);
        return size * count;
    }

    void Start(Slot& slot, const std::string& url, fs::path destination) {
        slot.body.clear();
        slot.destination = std::move(destination);
        slot.running = true;
        curl_easy_setopt(slot.easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(slot.easy, CURLOPT_WRITEFUNCTION, &BareTransfers::OnBody);
        curl_easy_setopt(slot.easy, CURLOPT_WRITEDATA, &slot);
        curl_multi_add_handle(multi_, slot.easy);
    }

    // Runs the transfers until none is left; `ended` may start another on the slot.
    template <class Ended>
    void Drive(const Ended& ended) {
        for (;;) {
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                curl_multi_remove_handle(multi_, message->easy_handle);
                for (Slot& slot : slots_)
                    if (slot.easy == message->easy_handle && slot.running) {
                        slot.running = false;
                        ended(slot);
                    }
            }
            bool any = false;
            for (const Slot& slot : slots_) any = any || slot.running;
            if (!any) return;
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    static bool Store(const Slot& slot) {
        std::string temporary = slot.destination.string() + ".part-XXXXXX";
        const int fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) return false;
        const bool written = ::write(fd, slot.body.data(), slot.body.size()) ==
                             static_cast<ssize_t>(slot.body.size());
        ::close(fd);
        return written && ::rename(temporary.c_str(), slot.destination.c_str()) == 0;
    }

    CURLM* multi_;
    curl_slist* json_;
    Slot slots_[Parallel];
};

void BM_BareTransfers24Files(benchmark::State& state) {
    Startup& startup = Shared();
    static BareTransfers bare;
    const zelka_dev::ZelkaDevServer& server = state.range(0) == 0 ? startup.dev : startup.distant;
    const std::string body = zelka_bench::QueueBody();
    const fs::path directory = startup.work.Path() / "bare";
    double wall = 0, cpu = 0;
    int files = 0;
    for (auto _ : state) {
        fs::remove_all(directory);
        fs::create_directories(directory);
        const auto wall0 = std::chrono::steady_clock::now();
        cpu += MainCpuOf([&] { files = bare.Run(server, body, directory); });
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["wall_ms"] = wall / runs * 1e3;
    state.counters["cpu_ms"] = cpu / runs * 1e3;
    state.counters["cpu_pct"] = wall > 0 ? cpu / wall * 100.0 : 0.0;
    state.counters["files"] = files;
}
BENCHMARK(BM_BareTransfers24Files)
    ->Arg(0)
    ->Arg(DistantLatencyMs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The baseline: the same frame loop for 10 ms with no house ads; what its frames cost the main
// thread (the sleeps between them not counted), in all and per frame.
void BM_IdleFramesFor10ms(benchmark::State& state) {
    Startup& startup = Shared();
    double mainCpu = 0;
    int frames = 0;
    for (auto _ : state) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        while (std::chrono::steady_clock::now() < end) {
            mainCpu += MainCpuOf([&] { startup.engine->StepFrames(1); });
            ++frames;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    state.counters["frames_cpu_ms"] = mainCpu / static_cast<double>(state.iterations()) * 1e3;
    state.counters["frame_cpu_us"] = frames > 0 ? mainCpu / frames * 1e6 : 0.0;
}
BENCHMARK(BM_IdleFramesFor10ms)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
