// GetAd for a ready ad: a waterfall of ten creations on disk, one ad per call (the pick, the
// filter's answer per creation tested, the new instance with its identifier). Beside it the
// pick alone, and both with the filter that always answers yes instead of the device's package
// manager query, so the share of each part shows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crosspromo/CrossPromoKinds.h"
#include "crosspromo/CrossPromoService.h"
#include "crosspromo/LocalAdFilter.h"
#include "crosspromo/android/BannerController.h"
#include "engine/core/Engine.h"
#include "framework/config/Config.h"
#include "framework/config/PropertyTree.h"
#include "framework/threading/ThreadUtility.h"
#include "platform/device/Device.h"

namespace {

namespace fs = std::filesystem;

class NoSource final : public tessary::IWaterfallsSource {
  public:
    void Initialize(tessary::AdUnitControllerLookup) override {}
    void Deinitialize() override {}
    tessary::Task<std::shared_ptr<tessary::IAdSignature>> GetSkAdNetworkSignatureAsync(
        std::string, tessary::AdUnit, std::uint16_t) override {
        return tessary::Task<std::shared_ptr<tessary::IAdSignature>>::FromResult(nullptr);
    }
};

// An engine with its device and a service whose banner and square waterfalls hold ten ready
// creations each.
struct Bench {
    explicit Bench(bool deviceFilter) {
        engine::EngineOptions options;
        options.persistentDataPath = fs::temp_directory_path() / "zoofold-getad-bench";
        options.echoLogToStderr = false;
        options.batchMode = true;
        engine = std::make_unique<engine::Engine>(options);
        tessary::ThreadUtility::SetMainThreadId();
        tessary::ThreadUtility::InvokeAwaitingCallbacks();
        (void)platform::Device::Of(*engine);
        tessary::CrossPromoKindTable kinds;
        kinds.waterfallsSources.push_back(
            {"bench.NoSource", [] { return std::make_shared<NoSource>(); }});
        tessary::CrossPromoKinds::Replace(kinds);
        tessary::CrossPromoService::Dependencies dependencies;
        dependencies.config = std::make_shared<tessary::Config>(tessary::PropertyTree::Parse(
            R"({"CrossPromo": {"waterfallsSource": "bench.NoSource"}})"));
        if (!deviceFilter) dependencies.adFilter = std::make_shared<tessary::EditorAdFilter>();
        // Every file is on disk the moment it is asked for.
        dependencies.downloader =
            [](const std::string& url, std::function<void(std::string)> succeeded,
               std::function<void()>) { succeeded("/cache/" + url.substr(12)); };
        service = std::make_shared<tessary::CrossPromoService>(std::move(dependencies));
        service->Initialize();
        for (tessary::AdUnit unit : {tessary::AdUnit::Banner, tessary::AdUnit::EmbeddedSquare}) {
            std::vector<tessary::WaterfallEntry> entries;
            for (int i = 0; i < 10; ++i) {
                tessary::WaterfallEntry entry;
                entry.internalId = "com.example.app" + std::to_string(i);
                entry.targetPlacement = "default";
                if (unit == tessary::AdUnit::Banner) entry.hostAssetUrl = "https://cdn/banner.html";
                entry.contentAssetsUrl["video"] = "https://cdn/" + std::to_string(i) + ".mp4";
                entry.displayName = "App " + std::to_string(i);
                entry.creationId = entry.contentAssetsUrl["video"];
                entries.push_back(entry);
            }
            auto controller = service->GetAdUnitController(unit);
            controller->SetWaterfallsData(entries);
            // Prefetch the rest as impressions would.
            for (int i = 0; i < 10; ++i) controller->AdvanceQueue("default");
        }
    }
    ~Bench() {
        service->Deinitialize();
        service.reset();
        tessary::CrossPromoKinds::Reset();
        engine->Shutdown();
    }
    std::unique_ptr<engine::Engine> engine;
    std::shared_ptr<tessary::CrossPromoService> service;
};

void BM_GetAdBanner(benchmark::State& state) {
    Bench bench(state.range(0) != 0);
    auto controller = std::dynamic_pointer_cast<tessary::BannerController>(
        bench.service->GetAdUnitController(tessary::AdUnit::Banner));
    for (auto _ : state) {
        auto ad = bench.service->GetAd<tessary::Banner>();
        if (!ad) {
            state.SkipWithError("no banner ready");
            break;
        }
        // As the "unloaded" answer of the Android side would, so the map stays small.
        controller->Remove(ad->Identifier());
        benchmark::DoNotOptimize(ad);
    }
}
BENCHMARK(BM_GetAdBanner)->ArgName("deviceFilter")->Arg(1)->Arg(0);

void BM_GetAdEmbeddedSquare(benchmark::State& state) {
    Bench bench(state.range(0) != 0);
    for (auto _ : state) {
        auto ad = bench.service->GetAd(tessary::AdUnit::EmbeddedSquare);
        if (!ad) {
            state.SkipWithError("no square ready");
            break;
        }
        benchmark::DoNotOptimize(ad);
    }
}
BENCHMARK(BM_GetAdEmbeddedSquare)->ArgName("deviceFilter")->Arg(1)->Arg(0);

// The pick alone: what GetAd costs before it makes the instance.
void BM_PickReadyCreation(benchmark::State& state) {
    Bench bench(state.range(0) != 0);
    auto controller = std::dynamic_pointer_cast<tessary::AdUnitControllerBase>(
        bench.service->GetAdUnitController(tessary::AdUnit::Banner));
    tessary::AdQueue* queue = controller->FindQueue("default");
    for (auto _ : state) {
        auto ad = queue->GetNextReadyQueueElement(true, true);
        benchmark::DoNotOptimize(ad);
    }
}
BENCHMARK(BM_PickReadyCreation)->ArgName("deviceFilter")->Arg(1)->Arg(0);

}  // namespace
