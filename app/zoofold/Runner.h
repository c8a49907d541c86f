#pragma once
// The zoofold runner: makes the engine, registers the screens, runs frames (in a window on the
// real clock, capped at the target frame rate; headless on the virtual clock), feeds a script,
// records screenshots, and stops cleanly.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Engine.h"

namespace zoofold {

struct RunOptions {
    bool headless = false;
    std::optional<long> frames;     // stop after this many frames
    std::optional<double> seconds;  // stop after this much virtual time
    std::filesystem::path dataDir;  // empty: the user's data directory
    std::filesystem::path script;   // empty: no script
    std::string firstScreen;        // empty: the default first screen
    int width = 540;                // window or offscreen frame size, pixels
    int height = 960;
    // A screenshot every this many seconds (game clock: real in a window, virtual headless)
    // into screenshotDir.
    std::optional<double> screenshotEvery;
    std::filesystem::path screenshotDir;
    // The sandbox file for the simulated device and the vendor stand-ins; empty: built-in.
    std::filesystem::path sandbox;
    // Headless: before each frame, wait in real time while HTTP exchanges or downloads are in
    // flight, so that the network takes no virtual time. One wait lasts at most settleCap.
    bool settleNetwork = false;
    std::chrono::milliseconds settleCap{30000};
    // Runs at the end of the run, before the engine stops (reports on what happened).
    std::function<void(engine::Engine&)> atEnd;
    // Runs after every frame (and its script step); returning false ends the run there.
    std::function<bool(engine::Engine&)> afterFrame;
};

// Registers every screen and template of the game on a new engine; returns an error text (empty
// when all is well) when the game cannot run, e.g. its catalogue does not load.
using GameSetup = std::function<std::string(engine::Engine&)>;

// The game's set-up: the framework modules, the test screens, the game and its data.
[[nodiscard]] std::string SetUpGame(engine::Engine& engine);

class Runner {
  public:
    Runner(RunOptions options, GameSetup setup, std::string defaultScreen);
    // Runs until the frames, the seconds or the script end, a quit request, the window closing,
    // or a stop signal. Returns the process exit status: 0, 1 when the game could not be set up
    // or no window could be opened, or the script's.
    int Run();

  private:
    RunOptions options_;
    GameSetup setup_;
    std::string defaultScreen_;
};

// Prints the preference store of `dataDir`, one "key<TAB>type<TAB>value" line per entry.
int PrintPreferences(const std::filesystem::path& dataDir);

// Prints the vendor record of `dataDir`, one "time<TAB>vendor<TAB>call<TAB>arguments" line per
// entry (with "<TAB>fate" for analytics events), only those of `vendor` when it is not empty.
int PrintVendorEvents(const std::filesystem::path& dataDir, const std::string& vendor);

}  // namespace zoofold
