#include "app/zoofold/Runner.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "engine/script/ScriptRunner.h"
#include "engine/storage/PreferenceStore.h"

namespace zoofold {

namespace {
volatile std::sig_atomic_t gStopSignal = 0;
extern "C" void OnStopSignal(int) { gStopSignal = 1; }

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
}  // namespace

Runner::Runner(RunOptions options, GameSetup setup, std::string defaultScreen)
    : options_(std::move(options)), setup_(std::move(setup)), defaultScreen_(std::move(defaultScreen)) {}

int Runner::Run() {
    // A script is read and checked before anything starts, so a bad line costs nothing.
    std::optional<engine::ScriptRunner> script;
    if (!options_.script.empty()) {
        auto text = ReadFile(options_.script);
        if (!text) {
            std::cerr << options_.script.string() << ": cannot read the script\n";
            return 2;
        }
        auto parsed = engine::ScriptRunner::Parse(*text, options_.script.string());
        if (!parsed.Ok()) {
            std::cerr << parsed.error << "\n";
            return engine::ScriptRunner::StatusError;
        }
        script.emplace(std::move(parsed.commands), options_.script.string());
    }

    engine::EngineOptions eo;
    eo.persistentDataPath = options_.dataDir;
    eo.batchMode = options_.headless;
    engine::Engine engine(eo);
    engine.App().SetBatchMode(true);  // no renderer yet: every run is headless
    if (setup_) {
        if (auto error = setup_(engine); !error.empty()) {
            std::cerr << "zoofold: " << error << "\n";
            return 1;
        }
    }

    const std::string first = options_.firstScreen.empty() ? defaultScreen_ : options_.firstScreen;
    if (!engine.LoadScreen(first)) return 2;

    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    const bool bounded = options_.frames || options_.seconds || script;
    const double frameSeconds = 1.0 / engine.GetTime().TargetFrameRate();
    const double endTime = options_.seconds ? *options_.seconds - 1e-9 : 0.0;
    long frame = 0;
    int status = 0;
    auto pace = std::chrono::steady_clock::now();
    for (;;) {
        if (gStopSignal || engine.QuitRequested()) break;
        if (options_.frames && frame >= *options_.frames) break;
        if (options_.seconds && engine.Clock().Now() >= endTime) break;
        // The script runs its commands between frames and asks for frames as it needs them.
        if (script && !script->Step(engine)) {
            status = script->Result().status;
            if (status != 0) std::cerr << script->Result().message << "\n";
            break;
        }
        engine.StepFrame();
        ++frame;
        if (!bounded) {
            // Unbounded headless runs keep virtual time in step with the real clock.
            pace += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(frameSeconds));
            std::this_thread::sleep_until(pace);
        }
    }
    engine.Shutdown();
    return status;
}

int PrintPreferences(const std::filesystem::path& dataDir) {
    engine::EngineLog log;
    const auto dir = dataDir.empty() ? engine::Application::DefaultPersistentDataPath() : dataDir;
    if (!std::filesystem::exists(dir / engine::PreferenceStore::FileName)) {
        std::cerr << "no preference store in " << dir.string() << "\n";
        return 1;
    }
    engine::PreferenceStore store(dir, &log);
    for (const auto& e : store.Entries())
        std::cout << e.key << '\t' << engine::ToString(e.type) << '\t' << e.ValueText() << '\n';
    return 0;
}

}  // namespace zoofold
