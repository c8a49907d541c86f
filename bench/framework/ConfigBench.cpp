// Loading the shipped configuration document and applying a patch of 100 keys, beside a bare
// nlohmann::json parse of the same bytes and merge_patch.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "framework/config/ConfigTools.h"
#include "framework/util/Application.h"

namespace {

namespace fs = std::filesystem;
using tessary::Config;
using tessary::ConfigTools;
using tessary::PropertyTree;

// The shipped document as the build ships it.
std::string ShippedDocument() {
    engine::Resources resources;
    return resources.LoadText(ConfigTools::ConfigResourcePath).value_or("{}");
}

// 100 keys: the assets node's own fields, and twelve new keys in each of eight new nodes.
std::string PatchOf100Keys() {
    std::string patch = R"({"CoreAssets":{"timeout":30000,"temporaryResourcesRetention":3,)"
                        R"("serverConfig":{"url":"https://cdn.example.com/zoofold/"}},)"
                        R"("Tessary.FilteredLoggerConfigurator.LoggerConfiguratorConfigNode, )"
                        R"(LoggerConfigurator":{"releaseBuildFilterSettings":{"typeFilter":7}})";
    for (int node = 0; node < 8; ++node) {
        patch += ",\"remote" + std::to_string(node) + "\":{";
        for (int key = 0; key < 12; ++key) {
            if (key != 0) patch += ',';
            const std::string name = "\"setting" + std::to_string(key) + "\":";
            switch (key % 3) {
                case 0:
                    patch += name + std::to_string(node * 100 + key);
                    break;
                case 1:
                    patch += name + "\"value " + std::to_string(key) + "\"";
                    break;
                default:
                    patch += name + (key % 2 ? "true" : "false");
                    break;
            }
        }
        patch += '}';
    }
    patch += '}';
    return patch;
}

// A running engine with its own data directory, as the store needs one.
struct BenchEngine {
    BenchEngine() {
        directory =
            fs::temp_directory_path() / ("zoofold-config-bench-" + std::to_string(::getpid()));
        fs::create_directories(directory);
        engine::EngineOptions options;
        options.persistentDataPath = directory;
        options.echoLogToStderr = false;
        options.batchMode = true;
        running = std::make_unique<engine::Engine>(options);
        tessary::Application::SetIsDevelopmentBuild(true);
    }
    ~BenchEngine() {
        running.reset();
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
    fs::path directory;
    std::unique_ptr<engine::Engine> running;
};

const std::string& Document() {
    static const std::string text = ShippedDocument();
    return text;
}
const std::string& Patch() {
    static const std::string text = PatchOf100Keys();
    return text;
}

void BM_Baseline_NlohmannParseAndMergePatch(benchmark::State& state) {
    for (auto _ : state) {
        nlohmann::json config = nlohmann::json::parse(Document());
        config.merge_patch(nlohmann::json::parse(Patch()));
        benchmark::DoNotOptimize(config);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Document().size() + Patch().size()));
}
BENCHMARK(BM_Baseline_NlohmannParseAndMergePatch);

// The store's own work for the same bytes: parse into the ordered tree (checking for a saved
// patch), parse the patch, merge it.
void BM_Store_LoadConfigAndUpdate(benchmark::State& state) {
    BenchEngine bench;
    for (auto _ : state) {
        const auto config = ConfigTools::LoadConfig(std::optional<std::string_view>(Document()));
        config->Update(PropertyTree::Parse(Patch()));
        benchmark::DoNotOptimize(config->Tree());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Document().size() + Patch().size()));
}
BENCHMARK(BM_Store_LoadConfigAndUpdate);

// The same with both nodes alive, so that the patch also refreshes them in place.
void BM_Store_LoadConfigAndUpdateWithLiveNodes(benchmark::State& state) {
    BenchEngine bench;
    struct Assets : tessary::ConfigNode {
        std::int32_t timeout = 60000;
        std::int32_t temporaryResourcesRetention = 7;
        [[nodiscard]] std::string_view Key() const override { return "CoreAssets"; }
        static constexpr auto Fields() {
            return std::make_tuple(tessary::ConfigField("timeout", &Assets::timeout),
                                   tessary::ConfigField("temporaryResourcesRetention",
                                                        &Assets::temporaryResourcesRetention));
        }
    };
    for (auto _ : state) {
        const auto config = ConfigTools::LoadConfig(std::optional<std::string_view>(Document()));
        const auto node = config->GetDeserializedPropertyTree<Assets>("CoreAssets");
        config->Update(PropertyTree::Parse(Patch()));
        benchmark::DoNotOptimize(node->timeout);
    }
}
BENCHMARK(BM_Store_LoadConfigAndUpdateWithLiveNodes);

// The whole public path: the shipped resource read from disk with its hash check, then
// ApplyPatch (patch id, preference look-ups, merge).
void BM_Store_LoadShippedAndApplyPatch(benchmark::State& state) {
    BenchEngine bench;
    for (auto _ : state) {
        ConfigTools::ResetConfigCache();
        static_cast<void>(ConfigTools::LoadConfig());
        ConfigTools::ApplyPatch(Patch(), false);
    }
}
BENCHMARK(BM_Store_LoadShippedAndApplyPatch);

}  // namespace
