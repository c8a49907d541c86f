// zoofold: the game's runner and its subcommands.
#include <CLI/CLI.hpp>

#include <iostream>

#include "app/zoofold/BuiltInScreen.h"
#include "app/zoofold/Runner.h"

int main(int argc, char** argv) {
    CLI::App app{"Zoofold: merge two animals into a hybrid."};
    app.set_version_flag("--version", std::string("zoofold ") + ZOOFOLD_VERSION);

    zoofold::RunOptions run;
    long frames = -1;
    double seconds = -1;
    std::string dataDir, script;
    app.add_flag("--headless", run.headless, "Run without a window, on the virtual clock");
    app.add_option("--frames", frames, "Stop after N frames")->check(CLI::NonNegativeNumber);
    app.add_option("--seconds", seconds, "Stop after S seconds of virtual time")->check(CLI::NonNegativeNumber);
    app.add_option("--data-dir", dataDir, "Persistent data directory");
    app.add_option("--script", script, "Script file to drive the game")->check(CLI::ExistingFile);

    auto* prefs = app.add_subcommand("prefs", "Print the preference store: key, type, value");
    std::string prefsDir;
    prefs->add_option("--data-dir", prefsDir, "Persistent data directory");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    if (*prefs) return zoofold::PrintPreferences(prefsDir);

    if (frames >= 0) run.frames = frames;
    if (seconds >= 0) run.seconds = seconds;
    run.dataDir = dataDir;
    run.script = script;
    zoofold::Runner runner(run, zoofold::RegisterBuiltInScreen, zoofold::BuiltInScreenName);
    return runner.Run();
}
