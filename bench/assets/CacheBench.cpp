// Listing the asset cache from its metadata files (GetFilesInDirectory) over 10, 1,000 and
// 10,000 files, beside a bare open/read/close loop plus nlohmann::json parse of the same files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/cache/Cache.h"
#include "engine/core/Engine.h"

namespace {

namespace fs = std::filesystem;

// A cache directory of `count` metadata files, 100 to a resource directory, made once per size.
class CacheFiles {
  public:
    // The first call for a size writes the files and later calls return the same object, so the
    // baseline and the cache listing read identical files. The static map owns each set until the
    // program exits, when the destructor removes its directory.
    static CacheFiles& Of(int count) {
        static std::map<int, std::unique_ptr<CacheFiles>> made;
        auto& slot = made[count];
        if (!slot) slot.reset(new CacheFiles(count));
        return *slot;
    }
    ~CacheFiles() {
        // The error_code overload reports a failed removal here instead of throwing out of a
        // destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
    std::vector<std::string> metaFiles;  // absolute paths, for the baseline

  private:
    explicit CacheFiles(int count) {
        // The process id keeps two runs at the same time apart, and the count keeps the sizes of
        // one run apart.
        root = fs::temp_directory_path() /
               ("zoofold-cache-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count));
        for (int i = 0; i < count; ++i) {
            // Integer division groups the files: number 250 becomes resource2/variant250.meta, so
            // 10 files share one directory and 10,000 spread over 100.
            const fs::path file = root / "AssetBundles" / ("resource" + std::to_string(i / 100)) /
                                  ("variant" + std::to_string(i) + ".meta");
            // An ofstream does not create missing parent directories; for the other files of a
            // group this call finds the directory already there.
            fs::create_directories(file.parent_path());
            std::ofstream(file) << R"({"fileVersion":)" << (i % 7 + 1)
                                << R"(,"mimeType":"application/octet-stream","fileExtension":""})";
            metaFiles.push_back(file.string());
        }
    }
};

void BM_Baseline_OpenReadCloseAndParse(benchmark::State& state) {
    const CacheFiles& files = CacheFiles::Of(static_cast<int>(state.range(0)));
    std::string buffer;
    for (auto _ : state) {
        std::size_t versions = 0;
        for (const std::string& path : files.metaFiles) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            // The previous pass shrank the buffer to its file's length, so it has to grow again
            // before each read. Each document is far below 4096 bytes, so one read takes it whole.
            buffer.resize(4096);
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            ::close(fd);
            buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            const nlohmann::json metadata = nlohmann::json::parse(buffer);
            versions += metadata["fileVersion"].get<std::size_t>();
        }
        // Using the sum keeps the compiler from dropping the parsed values as unused.
        benchmark::DoNotOptimize(versions);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Baseline_OpenReadCloseAndParse)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Complexity(benchmark::oN);

void BM_Cache_GetFilesInDirectory(benchmark::State& state) {
    const CacheFiles& files = CacheFiles::Of(static_cast<int>(state.range(0)));
    engine::EngineOptions options;
    options.persistentDataPath = files.root;
    options.echoLogToStderr = false;
    options.batchMode = true;
    engine::Engine running(options);
    for (auto _ : state) {
        const std::vector<std::string> cached = tessary::Cache::GetFilesInDirectory("AssetBundles");
        // Comparing the counts keeps a listing that missed files from passing as a fast one.
        if (cached.size() != files.metaFiles.size()) state.SkipWithError("files missing");
        benchmark::DoNotOptimize(cached.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Cache_GetFilesInDirectory)->Arg(10)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

}  // namespace
