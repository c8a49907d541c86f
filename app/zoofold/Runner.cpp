#include "app/zoofold/Runner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "app/zoofold/ServerAddresses.h"
#include "assets/service/AssetsServices.h"
#include "engine/render/RenderHost.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/render/sdl/SdlWindow.h"
#include "engine/script/ScriptRunner.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/ui/Screen.h"
#include "framework/services/CoreStartup.h"
#include "framework/services/StartupTimeline.h"
#include "framework/web/DownloadWebClient.h"
#include "framework/web/NetworkActivity.h"
#include "platform/device/Device.h"
#include "platform/record/VendorRecord.h"
#include "platform/sandbox/Sandbox.h"

namespace zoofold {

namespace {
volatile std::sig_atomic_t gStopSignal = 0;
extern "C" void OnStopSignal(int) {
    gStopSignal = 1;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates the data directory when missing; why the game cannot keep its progress there, or
// nothing. Permissions are checked without writing, so that a file-size limit still lets the
// game run (its store then reports each failed write).
std::string DataDirectoryProblem(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return ec.message();
    if (!std::filesystem::is_directory(dir, ec)) return "not a directory";
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return {};
}

bool TakesScreenshots(const engine::ScriptRunner& script) {
    const auto& commands = script.Commands();
    return std::any_of(commands.begin(), commands.end(), [](const engine::ScriptCommand& c) {
        return c.op == engine::ScriptOp::Screenshot;
    });
}

// Numbered screenshots at a fixed interval of the engine's clock.
class Recorder {
  public:
    Recorder(double every, std::filesystem::path dir) : every_(every), dir_(std::move(dir)) {}
    void AfterFrame(engine::Engine& engine, double now) {
        // A little slack, so that frames landing exactly on a multiple count.
        if (now + 1e-6 < next_) return;
        std::ostringstream name;
        name << "shot-" << std::setw(5) << std::setfill('0') << ++count_ << ".png";
        if (!engine::RenderHost::Of(engine).Screenshot(dir_ / name.str()))
            std::cerr << "zoofold: " << (dir_ / name.str()).string() << ": could not be written\n";
        while (next_ <= now + 1e-6) next_ += every_;
    }

  private:
    double every_;
    std::filesystem::path dir_;
    double next_ = 0.0;  // the first frame is always taken
    int count_ = 0;
};

// Waits until no HTTP exchange or download is in flight, at most `cap`; past it, warns and goes
// on (the transfers still end by their own time-outs).
void SettleNetwork(engine::Engine& engine, std::chrono::milliseconds cap) {
    if (tessary::NetworkActivity::InFlight() == 0) return;
    if (const std::size_t left = tessary::NetworkActivity::WaitUntilIdle(cap); left != 0) {
        std::ostringstream message;
        message << "zoofold: " << left << (left == 1 ? " network transfer" : " network transfers")
                << " still in flight after " << std::chrono::duration<double>(cap).count()
                << " s of real time; the next frame runs without waiting for them";
        engine.Log().Warning(message.str());
    }
}
}  // namespace

Runner::Runner(RunOptions options, GameSetup setup, std::string defaultScreen)
    : options_(std::move(options)),
      setup_(std::move(setup)),
      defaultScreen_(std::move(defaultScreen)) {}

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

    // So is the sandbox: a bad one stops the runner before the engine starts.
    platform::Sandbox sandbox;
    if (!options_.sandbox.empty()) {
        try {
            sandbox = platform::LoadSandbox(options_.sandbox);
        } catch (const platform::SandboxError& e) {
            std::cerr << "zoofold: sandbox " << e.what() << "\n";
            return 1;
        }
    }

    // Every download and HTTP exchange trusts the sandbox's CA bundle (a local test CA).
    tessary::DownloadWebClient::SetDefaultCaBundle(sandbox.CaBundle());

    const auto dataDir = options_.dataDir.empty() ? engine::Application::DefaultPersistentDataPath()
                                                  : options_.dataDir;
    if (const std::string problem = DataDirectoryProblem(dataDir); !problem.empty()) {
        std::cerr << "zoofold: cannot keep progress in the data directory " << dataDir.string()
                  << ": " << problem << "\n";
        return 1;
    }

    const bool windowed = !options_.headless;
    engine::EngineOptions eo;
    eo.persistentDataPath = options_.dataDir;
    eo.batchMode = options_.headless;
    if (windowed) eo.clock = std::make_shared<engine::RealClock>();
    engine::Engine engine(eo);
    tessary::StartupTimeline::Begin();
    using Span = tessary::StartupTimeline::Span;
    constexpr auto RunnerPart = tessary::TimelineEntry::Kind::Runner;
    engine.App().SetBatchMode(options_.headless);
    platform::Device& device = [&]() -> platform::Device& {
        Span span("device", RunnerPart);
        platform::Device& made = platform::Device::Of(engine);
        made.Configure(std::move(sandbox));
        made.RecordBoot(options_.sandbox.empty() ? "built-in" : options_.sandbox.string());
        return made;
    }();
    if (setup_) {
        Span span("game set-up", RunnerPart);
        if (auto error = setup_(engine); !error.empty()) {
            std::cerr << "zoofold: " << error << "\n";
            return 1;
        }
    }

    // The window (or, headless, an offscreen renderer drawing only when a picture is asked for)
    // comes before the first screen, so it is laid out at the right size with the real font.
    // Both go before the engine.
    std::unique_ptr<engine::SdlWindow> window;
    std::unique_ptr<engine::SdlRenderer> offscreen;
    if (windowed) {
        std::string error;
        window =
            engine::SdlWindow::Open(engine, {"Zoofold", options_.width, options_.height}, error);
        if (!window) {
            std::cerr << "zoofold: cannot open a window: " << error
                      << "; run with --headless to play without one\n";
            return 1;
        }
        engine::RenderHost::Of(engine).SetRenderer(window.get());
    } else if (options_.screenshotEvery || (script && TakesScreenshots(*script))) {
        std::string error;
        offscreen = engine::SdlRenderer::Create(engine, options_.width, options_.height, error);
        if (!offscreen) {
            std::cerr << "zoofold: cannot draw screenshots: " << error << "\n";
            return 1;
        }
        engine::RenderHost::Of(engine).SetRenderer(offscreen.get(), engine::RenderMode::OnDemand);
    } else {
        engine::Screen::Of(engine).SetSize(options_.width, options_.height);
    }
    std::optional<Recorder> recorder;
    if (options_.screenshotEvery)
        recorder.emplace(*options_.screenshotEvery, options_.screenshotDir);

    // The framework starts once the first screen has loaded and stops when the engine quits;
    // the house ads talk to the sandbox's cross-promotion server, when it names one.
    {
        Span span("server addresses", RunnerPart);
        ApplyCrossPromoServer(device.Settings().CrossPromoUrl());
    }
    tessary::AssetsServices::Register();
    tessary::CoreStartup::Install(engine);

    const std::string first = options_.firstScreen.empty() ? defaultScreen_ : options_.firstScreen;
    {
        // The framework starts inside, once the screen has loaded.
        Span span("first screen", RunnerPart);
        if (!engine.LoadScreen(first)) return 2;
    }

    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    const bool bounded = options_.frames || options_.seconds || script;
    const double startTime = engine.Clock().Now();
    const double endTime = options_.seconds ? *options_.seconds - 1e-9 : 0.0;
    long frame = 0;
    int status = 0;
    auto pace = std::chrono::steady_clock::now();
    for (;;) {
        // Closing the window is a clean stop, like a quit request.
        if (window && !window->PumpEvents()) break;
        if (gStopSignal || engine.QuitRequested()) break;
        if (options_.frames && frame >= *options_.frames) break;
        if (options_.seconds && engine.Clock().Now() - startTime >= endTime) break;
        // The script runs its commands between frames and asks for frames as it needs them.
        if (script && !script->Step(engine)) {
            status = script->Result().status;
            if (status != 0) std::cerr << script->Result().message << "\n";
            break;
        }
        if (!windowed && options_.settleNetwork) SettleNetwork(engine, options_.settleCap);
        {
            std::optional<Span> span;
            if (frame == 0) span.emplace("first frame", RunnerPart);
            if (windowed)
                engine.RunFrame();
            else
                engine.StepFrame();
        }
        ++frame;
        if (recorder) recorder->AfterFrame(engine, engine.Clock().Now() - startTime);
        if (options_.afterFrame && !options_.afterFrame(engine)) break;
        if (windowed) {
            // The frame-rate cap: wait out the rest of this frame's share of a second, without
            // trying to catch up after a stall.
            const auto now = std::chrono::steady_clock::now();
            pace += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(1.0 / engine.GetTime().TargetFrameRate()));
            if (pace < now) pace = now;
            std::this_thread::sleep_until(pace);
        } else if (!bounded) {
            // Unbounded headless runs keep virtual time in step with the real clock.
            pace += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(1.0 / engine.GetTime().TargetFrameRate()));
            std::this_thread::sleep_until(pace);
        }
    }
    if (options_.atEnd) options_.atEnd(engine);
    engine.Shutdown();
    return status;
}

int PrintPreferences(const std::filesystem::path& dataDir) {
    const auto dir = dataDir.empty() ? engine::Application::DefaultPersistentDataPath() : dataDir;
    std::error_code ec;
    if (!std::filesystem::exists(dir / engine::PreferenceStore::FileName, ec)) {
        std::cerr << "zoofold: no preference store in " << dir.string() << "\n";
        return 1;
    }
    std::string error;
    engine::EngineLog log;
    log.SetEchoToStderr(false);
    const auto store = engine::PreferenceStore::OpenForReading(dir, error, &log);
    if (!store) {
        std::cerr << "zoofold: " << error << "\n";
        return 1;
    }
    const auto entries = store->Entries();
    // A read that fails part-way is reported, not printed as if the store were shorter.
    for (const auto& e : log.Entries())
        if (e.level == engine::LogLevel::Error) {
            std::cerr << "zoofold: " << e.message << "\n";
            return 1;
        }
    for (const auto& e : entries)
        std::cout << e.key << '\t' << engine::ToString(e.type) << '\t' << e.ValueText() << '\n';
    return 0;
}

int PrintVendorEvents(const std::filesystem::path& dataDir, const std::string& vendor) {
    const auto dir = dataDir.empty() ? engine::Application::DefaultPersistentDataPath() : dataDir;
    const auto file = dir / platform::VendorRecord::FileName;
    if (!std::filesystem::exists(file)) {
        std::cerr << "no vendor record in " << dir.string() << "\n";
        return 1;
    }
    for (const auto& entry : platform::VendorRecord::Read(file))
        if (vendor.empty() || entry.vendor == vendor)
            std::cout << platform::VendorRecord::FormatLine(entry) << '\n';
    return 0;
}

}  // namespace zoofold
