// Fuzzes metadata files and the cache paths built from configuration and URLs. The input is a
// metadata file's text, and (split at 0x01) a resource identifier, a variant identifier, a
// server path and a URL. Checks that a metadata file that reads writes back to the same values,
// that every path the cache hands out or lists stays inside its directory (by lexical
// normalisation, independently of the cache's own check), and that clean-up never touches
// anything outside "AssetBundles" and "Temp".
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/cache/AssetsUtility.h"
#include "assets/cache/Cache.h"
#include "engine/core/Engine.h"
#include "framework/util/Application.h"

namespace {

namespace fs = std::filesystem;
using namespace tessary;

[[noreturn]] void Fail(const char* what, std::string_view path = {}) {
    std::fprintf(stderr, "invariant broken: %s: %.*s\n", what, static_cast<int>(path.size()),
                 path.data());
    std::abort();
}

struct World {
    World() {
        root = fs::path("/dev/shm") / ("zoofold-metadata-fuzz-" + std::to_string(::getpid()));
        if (!fs::is_directory("/dev/shm")) root = fs::temp_directory_path() / root.filename();
        data = root / "data";
        fs::create_directories(data);
        engine::EngineOptions options;
        options.persistentDataPath = data;
        options.echoLogToStderr = false;
        options.batchMode = true;
        running = std::make_unique<engine::Engine>(options);
    }
    ~World() {
        running.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root, data;
    std::unique_ptr<engine::Engine> running;
};

void WriteFile(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `relative` names something strictly inside `directory` (both below the data root).
void RequireInside(const World& world, std::string_view directory, std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos) Fail("a path holds NUL", relative);
    const fs::path base = (world.data / directory).lexically_normal();
    const fs::path full = (world.data / fs::path(relative)).lexically_normal();
    const std::string baseText = base.string() + "/";
    if (full.string().rfind(baseText, 0) != 0 || full.string().size() == baseText.size())
        Fail("a cache path leaves its directory", relative);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (parts.size() < 4) {
        const auto split = input.find('\x01', start);
        if (split == std::string_view::npos) break;
        parts.push_back(input.substr(start, split - start));
        start = split + 1;
    }
    parts.push_back(input.substr(start));
    while (parts.size() < 5) parts.emplace_back();
    const std::string_view metaText = parts[0];

    // A metadata file that reads writes back to the same values.
    if (const auto metadata = AssetMetadata::Parse(metaText)) {
        const auto again = AssetMetadata::Parse(metadata->ToJson());
        if (!again || !(*again == *metadata)) Fail("metadata does not read back");
    }

    world.running->Log().Clear();
    std::error_code ignored;
    fs::remove_all(world.data / "AssetBundles", ignored);
    fs::remove_all(world.data / "Temp", ignored);
    fs::create_directories(world.data / "AssetBundles" / "r");
    fs::create_directories(world.data / "Temp");
    WriteFile(world.data / "sentinel", "keep");
    WriteFile(world.root / "outside", "keep");
    WriteFile(world.data / "AssetBundles" / "r" / "v.meta", metaText);
    WriteFile(world.data / "AssetBundles" / "r" / "v", "file");

    // Paths from configuration.
    AssetsConfigNode config;
    AssetsResource resource;
    resource.identifier = std::string(parts[1]);
    AssetsResourceVariant variant;
    variant.identifier = std::string(parts[2]);
    variant.serverRelativePath = std::string(parts[3]);
    resource.variants.push_back(variant);
    config.resources.push_back(resource);
    config.resources.push_back(AssetsResource{std::string(parts[2]), variant, {}});
    if (const auto path = AssetsUtility::GetVariantCachePath(resource, variant)) {
        RequireInside(world, "AssetBundles", *path);
        WriteFile(world.data / *path, "file");  // the directory may not exist: then nothing
        static_cast<void>(Cache::IsCachedVersionUpToDate(*path, 1));
    }
    if (const auto path = AssetsUtility::GetFormerVariantCachePath(variant)) {
        RequireInside(world, "AssetBundles", *path);
        Cache::MoveFile(*path, "AssetBundles/moved");
    }
    if (const auto path = AssetsUtility::GetFilePathInCache(parts[1])) {
        RequireInside(world, "AssetBundles", *path);
        Cache::DeleteFile(*path, true);
    }

    // Paths from a URL, with the fuzzed metadata recorded for it.
    const std::string base = AssetsUtility::GetTemporaryCachePathBase(parts[4]);
    if (AssetsUtility::IsPathInsideRoot(base)) {
        RequireInside(world, "Temp", base);
        WriteFile(world.data / (base + ".meta"), metaText);
        bool upToDate = false;
        if (const auto path = Cache::GetCachedFilePathForUrl(parts[4], 1, upToDate))
            RequireInside(world, "Temp", *path);
        std::optional<AssetMetadata> metadata;
        if (const auto path = AssetsUtility::GetTemporaryCachePathForUrl(parts[4], metadata))
            RequireInside(world, "Temp", *path);
    }

    for (const std::string& listed : Cache::GetFilesInDirectory("AssetBundles"))
        RequireInside(world, "AssetBundles", listed);
    for (const std::string& listed : Cache::GetFilesInDirectory("Temp"))
        RequireInside(world, "Temp", listed);

    Cache::CleanUp(config, std::chrono::system_clock::now() + std::chrono::hours(24 * 365));
    if (!fs::exists(world.data / "sentinel") || !fs::exists(world.root / "outside"))
        Fail("clean-up touched a file outside the cache");
    return 0;
}
