// One 64 MiB file from the local nginx over HTTP and over HTTPS: FileDownloadRequest beside the
// curl command line fetching the same file to the same directory. Then the delay from a finished
// transfer to its notification on a main thread that pumps once per 60 Hz frame, in frames.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/LocalNginx.h"
#include "framework/threading/ThreadUtility.h"
#include "framework/web/FileDownloadRequest.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tessary::FileDownloaderStatusCode;
using tessary::FileDownloadRequest;
using tessary::ThreadUtility;

constexpr std::size_t LargeFile = 64 * 1024 * 1024;
constexpr std::size_t SmallFile = 256 * 1024;

const fs::path& Downloads() {
    static const test_servers::ScratchDir dir("zoofold-bench-downloads");
    return dir.Path();
}

std::string Url(bool https, const std::string& file) {
    auto& server = bench::LocalNginx::Server();
    return https ? server.HttpsUrl(file) : server.HttpUrl(file);
}

// Downloads to `destination` and waits for the end; false (with the benchmark marked) on failure.
bool Download(benchmark::State& state, const std::string& url, const fs::path& destination) {
    FileDownloadRequest request(url, destination.string());
    request.SetOverwriteIfExists(true);
    request.Client().SetCaBundle(bench::LocalNginx::Server().CaFile().string());
    std::mutex mutex;
    std::condition_variable done;
    bool executed = false;
    request.Executed().Add([&] {
        std::lock_guard lock(mutex);
        executed = true;
        done.notify_all();
    });
    request.StartDownload();
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return executed; });
    if (request.StatusCode() != FileDownloaderStatusCode::Success) {
        state.SkipWithError(request.Error().c_str());
        return false;
    }
    return true;
}

// Runs the curl command line; false (with the benchmark marked) on failure.
bool CurlCommandLine(benchmark::State& state, const std::string& url, const fs::path& destination) {
    const std::string ca = bench::LocalNginx::Server().CaFile().string();
    const std::string out = destination.string();
    std::vector<std::string> args{"curl", "-sS", "--fail", "--cacert", ca, "-o", out, url};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        state.SkipWithError("cannot run curl");
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError("curl failed");
        return false;
    }
    return true;
}

template <bool (*Fetch)(benchmark::State&, const std::string&, const fs::path&)>
void Fetch64MiB(benchmark::State& state) {
    const bool https = state.range(0) != 0;
    const std::string url = Url(https, bench::LocalNginx::File("large.bin", LargeFile));
    const fs::path destination = Downloads() / "large.bin";
    for (auto _ : state) {
        if (!Fetch(state, url, destination)) break;
        state.PauseTiming();
        fs::remove(destination);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LargeFile));
    state.SetLabel(https ? "https" : "http");
}

void BM_FileDownloadRequest64MiB(benchmark::State& state) {
    Fetch64MiB<Download>(state);
}
void BM_CurlCommandLine64MiB(benchmark::State& state) {
    Fetch64MiB<CurlCommandLine>(state);
}
BENCHMARK(BM_FileDownloadRequest64MiB)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlCommandLine64MiB)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The benchmark's thread is the main thread and runs 60 Hz frames that end with the pump. A
// watcher thread notes when the request completes on its transfer thread; the frames from then
// until the Executed handler has run on the main thread are the delay.
void BM_CompletionToMainThreadNotification(benchmark::State& state) {
    ThreadUtility::SetMainThreadId();
    ThreadUtility::InvokeAwaitingCallbacks();
    const std::string url = Url(false, bench::LocalNginx::File("small.bin", SmallFile));
    const fs::path destination = Downloads() / "small.bin";
    constexpr auto Frame = std::chrono::microseconds(16667);
    double frames = 0;
    double milliseconds = 0;
    for (auto _ : state) {
        FileDownloadRequest request(url, destination.string());
        request.SetOverwriteIfExists(true);
        request.SetDispatchEventsInMainThread(true);
        std::chrono::steady_clock::time_point notified;
        bool executed = false;
        request.Executed().Add([&] {
            notified = std::chrono::steady_clock::now();
            executed = true;
        });
        std::atomic<std::chrono::steady_clock::rep> completedAt{0};
        std::thread watcher([&] {
            while (!request.Completed()) std::this_thread::yield();
            completedAt = std::chrono::steady_clock::now().time_since_epoch().count();
        });
        request.StartDownload();
        int framesAfterCompletion = 0;
        auto nextFrame = std::chrono::steady_clock::now();
        while (!executed) {
            nextFrame += Frame;
            std::this_thread::sleep_until(nextFrame);
            const bool completedBeforePump = completedAt.load() != 0;
            ThreadUtility::InvokeAwaitingCallbacks();
            if (completedBeforePump || executed) ++framesAfterCompletion;
        }
        watcher.join();
        const std::chrono::steady_clock::time_point completed{
            std::chrono::steady_clock::duration(completedAt.load())};
        frames += framesAfterCompletion;
        milliseconds += std::chrono::duration<double, std::milli>(notified - completed).count();
        if (request.StatusCode() != FileDownloaderStatusCode::Success) {
            state.SkipWithError(request.Error().c_str());
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frames"] = n > 0 ? frames / n : 0;
    state.counters["delay_ms"] = n > 0 ? milliseconds / n : 0;
}
BENCHMARK(BM_CompletionToMainThreadNotification)
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
