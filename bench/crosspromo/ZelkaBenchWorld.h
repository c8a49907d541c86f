/*
 * Sets up one process-wide fixture that the connector benchmarks derive from and keep alive
 * between runs. The constructor prepares the scratch directory, the engine and the frame host; a
 * derived world then writes a catalogue and starts the server on it. Environment() hands the
 * connector callbacks that read this world's members, and the pump functions step engine frames
 * until the caller's condition holds. The callbacks keep a pointer to the world, so it has to
 * outlive every source built from them.
 */
#pragma once
// What the connector benchmarks share: an engine with a frame host in a scratch directory, the
// development server answering from a catalogue of promoted apps, and the connector's
// environment on fixed device values (no consent or identifier services).
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "crosspromo/zelka/ZelkaConfigNode.h"
#include "crosspromo/zelka/ZelkaEnvironment.h"
#include "crosspromo/zelka/ZelkaWireRecords.h"
#include "engine/core/Engine.h"
#include "framework/threading/FrameHostService.h"
#include "framework/threading/Task.h"
#include "framework/threading/ThreadUtility.h"
#include "framework/util/Application.h"
#include "metadata/IApplicationMetadataService.h"
#include "tests/support/servers/ServerScript.h"
#include "tools/zelka-dev/ZelkaDevServer.h"

namespace zelka_bench {

class BenchMetadata final : public tessary::IApplicationMetadataService {
  public:
    [[nodiscard]] bool IsInitialized() const override { return true; }
    void Initialize() override {}
    void Deinitialize() override {}
    const std::string& StoreApplicationIdentifier() const override { return id_; }
    std::string GetPrivacyPolicyUrl(bool) const override { return {}; }
    std::string GetTermsOfServiceUrl(bool) const override { return {}; }

  private:
    std::string id_ = "com.brindle.zoofold";
};

// The request body the connector sends with the world's environment (the same for every run).
inline std::string QueueBody() {
    // These values repeat those Environment() returns and the units WriteCatalogue lists; a change
    // in one place needs the same change in the others, or the bare exchange no longer sends the
    // connector's request.
    tessary::QueuePayload payload;
    payload.idfa = std::string(tessary::ZeroAdvertisingId);
    payload.appId = "com.brindle.zoofold";
    payload.deviceRegion = "AT";
    payload.deviceLanguage = "de";
    payload.adUnits = {"banner", "video", "interstitial", "rewarded"};
    return tessary::wire::ToJsonText(payload);
}

struct ZelkaBenchWorld {
    // Declared first and so destroyed last: the engine's data and resources lie inside this
    // directory.
    test_servers::ScratchDir work;
    std::unique_ptr<engine::Engine> engine;
    tessary::FrameHostService host;
    zelka_dev::ZelkaDevServer dev;
    BenchMetadata metadata;
    std::shared_ptr<tessary::ZelkaConfigNode> config = std::make_shared<tessary::ZelkaConfigNode>();

    explicit ZelkaBenchWorld(const char* scratchName) : work(scratchName) {
        const std::filesystem::path resources = work.Path() / "resources";
        // An output stream does not create missing directories, so the folder must exist before
        // config.json is opened.
        std::filesystem::create_directories(resources / "Core");
        std::ofstream(resources / "Core" / "config.json") << "{}";
        engine::EngineOptions options;
        options.persistentDataPath = work.Path() / "data";
        options.resourcesRoot = resources;
        options.echoLogToStderr = false;
        options.batchMode = true;
        engine = std::make_unique<engine::Engine>(options);
        tessary::Application::CacheRuntimeValues();
        // The thread that constructs the world becomes the main thread, so frames should be
        // stepped from that same thread.
        tessary::ThreadUtility::SetMainThreadId();
        host.Initialize();
    }
    ZelkaBenchWorld(const ZelkaBenchWorld&) = delete;
    ZelkaBenchWorld& operator=(const ZelkaBenchWorld&) = delete;
    ~ZelkaBenchWorld() {
        // Runs before any member is destroyed, so the server and the host are shut down while the
        // engine and the directory still exist.
        dev.Stop();
        host.Deinitialize();
    }

    // Writes a catalogue of `apps` promoted apps, each in every unit; `tracked(i)` says whether
    // app i has impression addresses.
    std::filesystem::path WriteCatalogue(int apps, const std::function<bool(int)>& tracked) {
        // Starting from an empty array keeps the "apps" key present even when `apps` is 0.
        nlohmann::json catalogue{{"apps", nlohmann::json::array()}};
        // For i = 3 the entry has app_id com.example.app3, page id 1003 and creative app3.
        for (int i = 0; i < apps; ++i)
            catalogue["apps"].push_back({{"app_id", "com.example.app" + std::to_string(i)},
                                         {"app_name", "App " + std::to_string(i)},
                                         {"app_store_product_page_id", std::to_string(1000 + i)},
                                         {"creative", "app" + std::to_string(i)},
                                         {"colour", "#336699"},
                                         {"units", {"banner", "video", "interstitial", "rewarded"}},
                                         {"impression_tracking", tracked(i)}});
        const std::filesystem::path file = work.Path() / "catalogue.json";
        // The temporary stream closes at the end of this statement, so the whole text is written
        // before the path is returned. A second call overwrites the file.
        std::ofstream(file) << catalogue.dump();
        return file;
    }

    tessary::ZelkaEnvironment Environment() {
        tessary::ZelkaEnvironment environment;
        environment.consent = [] { return nullptr; };
        environment.advertisingId = [] { return nullptr; };
        environment.metadata = [this]() -> tessary::IApplicationMetadataService* {
            return &metadata;
        };
        // Reads the member at each call, so addresses set on `config` after the environment was
        // made still count.
        environment.config = [this] { return config; };
        environment.deviceRegion = [] { return std::string("AT"); };
        environment.deviceLanguage = [] { return std::string("de"); };
        environment.packageIdentifier = [] { return std::string("com.brindle.zoofold"); };
        environment.bannerWidth = [] { return 320.0f; };
        // No time passes here: whatever duration is asked for, the task returned is already
        // cancelled.
        environment.wait = [](double) { return tessary::Task<void>::Cancelled(); };
        return environment;
    }

    // Tests `done` before the first frame, so a condition already met costs none. There is no time
    // limit: the frames or another thread must make it true.
    template <class Done>
    void PumpUntil(const Done& done) {
        while (!done()) {
            engine->StepFrames(1);
            std::this_thread::yield();
        }
    }

    // The same; returns the main thread's CPU seconds spent in the frames (its thread CPU clock;
    // the yields between frames not counted).
    template <class Done>
    double PumpUntilCountingFrames(const Done& done) {
        // Seconds plus nanoseconds: 2 s and 500000000 ns give 2.5. The clock covers the calling
        // thread alone, so work on pool or server threads is left out.
        const auto cpu = [] {
            timespec used{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
            return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
        };
        double spent = 0;
        while (!done()) {
            // Read after `done()` has returned, which keeps the cost of the check out of the sum.
            const double start = cpu();
            engine->StepFrames(1);
            spent += cpu() - start;
            std::this_thread::yield();
        }
        return spent;
    }
};

}  // namespace zelka_bench
