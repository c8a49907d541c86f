// zoofold: the game's runner and its subcommands.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/zoofold/GameTools.h"
#include "app/zoofold/Runner.h"
#include "game/catalogue/CatalogueAsset.h"
#include "sdk/StartupTimeline.h"

namespace {

// Runs a designer tool on an engine of its own (no frames run).
template <class Tool>
int RunTool(const std::string& dataDir, Tool&& tool) {
    // The status is kept in a variable so that the engine is shut down before the function
    // returns. The game's templates are registered before the tool runs, so a tool may count on
    // them.
    engine::EngineOptions options;
    options.persistentDataPath = dataDir;
    options.batchMode = true;
    options.echoLogToStderr = false;  // the tools print what they find themselves
    engine::Engine engine(options);
    zoofold::RegisterGameTemplates(engine);
    const int status = tool(engine);
    engine.Shutdown();
    return status;
}

// A count or a duration: a plain number, not below zero.
const CLI::Validator NotNegative(
    [](std::string& text) {
        // CLI11 takes an empty string as "valid" and other text as the error to show. The second
        // read looks for leftovers: "12" passes, "12abc" reads 12 and then finds 'a', and "-3"
        // parses but is refused for its sign.
        double value = 0;
        char extra = 0;
        std::istringstream in(text);
        if (!(in >> value) || (in >> extra)) return "expected a number, got '" + text + "'";
        return value < 0 ? "expected 0 or more, got " + text : std::string();
    },
    "NUMBER >= 0");

// The largest width or height a window or a screenshot may have.
constexpr int MaxSide = 8192;

// The names of the tools, for messages.
std::string ToolNames(const CLI::App& tools) {
    // With a filter, CLI11 lists the declared subcommands; without one it lists those met on the
    // command line. The filter that accepts everything is therefore needed to name tools nobody
    // typed. For "tools" the result is "check-merges, reorder-animals, database-test", or the same
    // names in another order.
    std::string names;
    for (const CLI::App* tool : tools.get_subcommands([](const CLI::App*) { return true; }))
        names += (names.empty() ? "" : ", ") + tool->get_name();
    return names;
}

}  // namespace

// Parses the command line, lets a subcommand answer and return, and otherwise checks the run
// options and starts the runner. Usage errors found here exit with 2; help and version exit with
// 0; other statuses come from the subcommand or the runner.
int main(int argc, char** argv) {
    // Over a file-size limit a write then fails with an error the store reports, instead of the
    // signal ending the game without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App app{"Zoofold: merge two animals into a hybrid."};
    app.set_version_flag("--version", std::string("zoofold ") + ZOOFOLD_VERSION);
    app.require_subcommand(0, 1);

    // CLI11 keeps references to the variables bound below and fills them during app.parse, so they
    // must stay alive until then, and reading them earlier gives just the defaults.
    zoofold::RunOptions run;
    // -1 means "not given". NotNegative refuses values below zero, so the user cannot enter it,
    // and "--frames 0" stays distinct from no limit.
    long frames = -1;
    double seconds = -1;
    std::string dataDir, script;
    app.add_flag("--headless", run.headless,
                 "Run without a window, on the virtual clock (drawing only for screenshots)");
    app.add_option("--frames", frames, "Stop after N frames")->check(NotNegative);
    app.add_flag("--settle-network", run.settleNetwork,
                 "Headless: before each frame, wait (real time) for HTTP exchanges and downloads "
                 "in flight, so that the network takes no virtual time");
    app.add_option("--seconds", seconds, "Stop after S seconds of virtual time")
        ->check(NotNegative);
    app.add_option("--data-dir", dataDir, "Persistent data directory");
    // A script that does not exist is refused during parsing, so the program exits with 2 before
    // an engine is made.
    app.add_option("--script", script, "Script file to drive the game")->check(CLI::ExistingFile);
    std::string sandbox;
    app.add_option("--sandbox", sandbox,
                   "JSON file configuring the simulated device and the vendor stand-ins");
    app.add_option("--screen", run.firstScreen,
                   "The first screen (Main; Boot and HouseAds are test screens)");
    bool logStartup = false;
    app.add_flag("--log-startup", logStartup,
                 "Print the start-up timeline (SDK steps and service starts, engine seconds and "
                 "wall ms) at the end");
    std::string size;
    app.add_option("--size", size, "Window or screenshot size in pixels, WIDTHxHEIGHT (540x960)");
    std::vector<std::string> every;
    // Exactly two values are required, so the vector is either empty or holds the interval and
    // then the directory.
    app.add_option("--screenshot-every", every, "Write a PNG every SECONDS into DIR")
        ->expected(2)
        ->type_name("SECONDS DIR");

    auto* prefs = app.add_subcommand("prefs", "Print the preference store: key, type, value");
    // Shares its variable with the main option of the same name, so the directory can be given
    // before or after the subcommand word. A subcommand needs its own registration to accept the
    // option after its name.
    prefs->add_option("--data-dir", dataDir, "Persistent data directory");

    auto* events = app.add_subcommand(
        "events", "Print the vendor record: time, vendor, call, arguments (and an event's fate)");
    events->add_option("--data-dir", dataDir, "Persistent data directory");
    std::string vendor;
    events->add_option("--vendor", vendor, "Only the entries of this vendor");

    auto* catalogue = app.add_subcommand("catalogue", "List the animals in catalogue order");
    auto* tools = app.add_subcommand("tools", "Designer tools");
    // Zero tools is allowed here so that a bare "tools" gets past the parser and is answered below
    // with the list of names.
    tools->require_subcommand(0, 1);
    auto* checkMerges = tools->add_subcommand(
        "check-merges", "Report pairs of unlocked base animals without a recipe");
    auto* reorder =
        tools->add_subcommand("reorder-animals", "Regroup the display order by the list order");
    bool write = false;
    reorder->add_flag("--write", write, "Rewrite the catalogue asset with the new order");
    auto* dbTest = tools->add_subcommand("database-test", "Exercise the stored values");
    for (auto* sub : {catalogue, checkMerges, reorder, dbTest})
        sub->add_option("--data-dir", dataDir, "Persistent data directory");

    try {
        // Help and version requests also leave parse as exceptions derived from ParseError.
        // ExtrasError derives from it too, so its handler has to come first.
        app.parse(argc, argv);
    } catch (const CLI::ExtrasError& e) {
        // A word after "tools" that names no tool.
        if (tools->parsed() && tools->get_subcommands().empty() && !tools->remaining().empty()) {
            // Example: "tools foo" reports foo as an unknown tool, while "tools --write" asks for
            // a tool name before --write, since an option that belongs to one tool is unknown to
            // "tools" itself. Both messages end with the list of names.
            const std::string word = tools->remaining().front();
            if (word.starts_with('-'))
                std::cerr << "zoofold tools: name a tool before " << word << ": ";
            else
                std::cerr << "zoofold tools: unknown tool '" << word << "'; the tools are ";
            std::cerr << ToolNames(*tools) << "\n";
            return 2;
        }
        // Prints the library's own message; its exit code is dropped in favour of 2.
        app.exit(e);
        return 2;
    } catch (const CLI::ParseError& e) {
        // exit prints the help, version or error text. It gives 0 for help and version, and
        // CLI11's various error codes are folded into 2.
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    // A CLI11 app converts to true when it was named on the command line.
    if (*tools && tools->get_subcommands().empty()) {
        std::cerr << "zoofold tools: name a tool: " << ToolNames(*tools) << "\n";
        return 2;
    }

    // Subcommands return before the run options are checked, so a malformed --size placed before
    // "prefs" goes unreported.
    if (*prefs) return zoofold::PrintPreferences(dataDir);
    if (*events) return zoofold::PrintVendorEvents(dataDir, vendor);
    if (*catalogue) return RunTool(dataDir, [](auto& e) { return zoofold::PrintCatalogue(e); });
    if (*checkMerges) return RunTool(dataDir, [](auto& e) { return zoofold::CheckMerges(e); });
    if (*reorder)
        return RunTool(dataDir, [write](auto& e) { return zoofold::ReorderAnimals(e, write); });
    if (*dbTest) return RunTool(dataDir, [](auto& e) { return zoofold::DatabaseTest(e); });

    if (!size.empty()) {
        int w = 0, h = 0;
        char x = 0, extra = 0;
        std::istringstream in(size);
        // For "540x960" the reads give 540, 'x' and 960, and the last read finds nothing.
        // "540x960px" fails on the leftover 'p', "540X960" on the capital letter and "0x960" on
        // the zero width.
        if (!(in >> w >> x >> h) || x != 'x' || w < 1 || h < 1 || (in >> extra)) {
            std::cerr << "--size: expected WIDTHxHEIGHT, got '" << size << "'\n";
            return 2;
        }
        // Reached with two positive ints. A number too big for an int already failed to parse
        // above and got the format message instead.
        if (w > MaxSide || h > MaxSide) {
            std::cerr << "--size: " << size << " is too large; width and height go up to "
                      << MaxSide << "\n";
            return 2;
        }
        run.width = w;
        run.height = h;
    }
    if (!every.empty()) {
        double s = 0;
        std::istringstream in(every[0]);
        // Zero is refused here, unlike for --frames and --seconds, because it is an interval and
        // not a limit.
        if (!(in >> s) || s <= 0) {
            std::cerr << "--screenshot-every: expected a number of seconds > 0, got '" << every[0]
                      << "'\n";
            return 2;
        }
        run.screenshotEvery = s;
        run.screenshotDir = every[1];
    }
    // Tested after parsing because the two flags may come in either order.
    if (run.settleNetwork && !run.headless) {
        std::cerr << "--settle-network: only with --headless (a window runs on the real clock)\n";
        return 2;
    }
    // The optionals stay unset when the option was absent, which means no such limit.
    if (frames >= 0) run.frames = frames;
    if (seconds >= 0) run.seconds = seconds;
    run.dataDir = dataDir;
    run.script = script;
    run.sandbox = sandbox;
    if (logStartup)
        run.atEnd = [](engine::Engine&) {
            std::cout << "Start-up:\n" << ravelin::StartupTimeline::Format() << std::flush;
        };
    // The runner takes its options by value, so run must be complete by now. "Main" is used when
    // --screen was not given.
    zoofold::Runner runner(run, zoofold::SetUpGame, "Main");
    return runner.Run();
}
