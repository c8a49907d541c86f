// The zoofold executable end to end: options, exit statuses, the preference dump, scripts.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/EngineFixture.h"
#include "tests/support/RunZoofold.h"

namespace {

using testing_support::RunZoofold;

// Runs the zoofold executable as a separate process and judges it by its exit status, its printed
// output and what a later `prefs` run reads back from the same data directory. The fixture object,
// and with it the temporary directory, is new for each test, so stored counters start from
// nothing. Within one test the directory is shared by its runs, which is how a value stored by the
// first command reaches the second. Runs on the built-in Boot screen take their options from
// DataArg, while the play scripts use DirArg alone.
class RunnerTest : public ::testing::Test {
  protected:
    testing_support::TempDir dir{"zoofold-runner"};
    // The single quotes keep a path with spaces together as one word when the shell splits the
    // command.
    std::string DirArg() const { return "--data-dir '" + dir.Path().string() + "'"; }
    // Runs open the built-in test screen: a launch counter and a button that counts taps.
    std::string DataArg() const { return "--screen Boot " + DirArg(); }
    // The unnamed stream is destroyed at the end of its statement, so the text is flushed and the
    // file closed before a runner opens it. Each call overwrites the same run.script, so a path
    // returned earlier then names the newest text.
    std::string WriteScript(const std::string& text) {
        const auto path = dir.Path() / "run.script";
        std::ofstream(path) << text;
        return path.string();
    }
};

// The first run writes the store and the second only reads it, so the values checked here have
// survived the end of a process.
TEST_F(RunnerTest, HeadlessRunStoresAndPrefsListsSortedEntries) {
    auto run = RunZoofold("--headless --frames 600 " + DataArg());
    ASSERT_EQ(run.status, 0) << run.out;
    auto prefs = RunZoofold("prefs " + DirArg());
    ASSERT_EQ(prefs.status, 0) << prefs.out;
    EXPECT_NE(prefs.out.find("zoofold.lastRunFrames\tint\t600\n"), std::string::npos) << prefs.out;
    EXPECT_NE(prefs.out.find("zoofold.launches\tint\t1\n"), std::string::npos) << prefs.out;
    // Both keys share "zoofold.la" and then differ at 's' and 'u', so sorted output puts
    // lastRunSeconds first. If lastRunSeconds were missing, find would return npos, the largest
    // position, and the comparison would fail as it should.
    EXPECT_LT(prefs.out.find("zoofold.lastRunSeconds"), prefs.out.find("zoofold.launches"));
}

// Two seconds must give exactly 120 frames, which is 60 per second. Frames paced by the wall clock
// could not promise an exact count on a busy machine.
TEST_F(RunnerTest, SecondsOptionRunsVirtualTimeAtTargetRate) {
    ASSERT_EQ(RunZoofold("--headless --seconds 2 " + DataArg()).status, 0);
    auto prefs = RunZoofold("prefs " + DirArg());
    EXPECT_NE(prefs.out.find("zoofold.lastRunFrames\tint\t120\n"), std::string::npos) << prefs.out;
}

TEST_F(RunnerTest, ScriptErrorsNameFileAndLineWithStatus) {
    struct Case {
        const char* script;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"frames 2\nfly away\n", 2, ":2:"},
        {"# comment\n\nframes abc\n", 2, ":3:"},
        {"frames 1\nexpect-active NoSuchObject\n", 2, ":2:"},
        {"frames 1\nexpect-active Launches\nquit\n", 0, ""},
    };
    // All rows share one data directory, so the store carries over from row to row; nothing here
    // may depend on a launch count.
    for (const auto& c : cases) {
        const auto path = WriteScript(c.script);
        auto r = RunZoofold("--headless --script '" + path + "' " + DataArg());
        EXPECT_EQ(r.status, c.status) << c.script << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.script << r.out;
    }
}

TEST_F(RunnerTest, BadOptionsAreRefused) {
    struct Case {
        std::string args;
        const char* message;
    };
    // Each message is looked for as a fragment of the output. The rows for unknown options
    // therefore require only that the option is named, whatever words the parser puts around it.
    const Case cases[] = {
        {"--headless --frames -1 " + DataArg(), "--frames: expected 0 or more, got -1"},
        {"--headless --seconds -0.5 " + DataArg(), "--seconds: expected 0 or more, got -0.5"},
        {"--headless --frames many " + DataArg(), "--frames: expected a number, got 'many'"},
        {"--settle-network --frames 1 " + DataArg(), "--settle-network: only with --headless"},
        {"tools nope " + DirArg(),
         "unknown tool 'nope'; the tools are check-merges, reorder-animals, database-test"},
        {"tools " + DirArg(), "name a tool before --data-dir"},
        {"tools", "name a tool: check-merges"},
        {"tools check-merges --bogus " + DirArg(), "--bogus"},
        {"--no-such-option", "--no-such-option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto run = RunZoofold(c.args);
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        // A range up to the largest double once filled a screen.
        EXPECT_LT(run.out.size(), 200u) << run.out;
    }
    // A valid option ends with 0, so the status 2 above is not simply what every short command
    // returns.
    auto version = RunZoofold("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("zoofold "), std::string::npos);
    // The arguments are well formed but the directory was never created, so this is status 1, kept
    // apart from the 2 of a bad command line.
    auto prefs = RunZoofold("prefs --data-dir '" + (dir.Path() / "empty").string() + "'");
    EXPECT_EQ(prefs.status, 1);
}

// The read-out never changes the store: a store it cannot read stops it with the file and the
// reason, and leaves every file as it was.
TEST_F(RunnerTest, PrefsReportsAStoreItCannotReadAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& store)> make;
        const char* reason;
    };
    // The first store is a readable file with the wrong contents; the second is a directory where
    // a file is expected. Both use the real store name, so `prefs` meets them at its usual path.
    const Case cases[] = {
        {"text in place of the store",
         [](const std::filesystem::path& store) {
             std::ofstream(store) << "this is not a database, just text";
         },
         "is damaged"},
        {"a directory in place of the store",
         [](const std::filesystem::path& store) { std::filesystem::create_directory(store); },
         "preferences.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own directory, because one leaves a file and the other a directory
        // at the same path.
        testing_support::TempDir data{"zoofold-prefs-readout"};
        const auto store = data.Path() / "preferences.db";
        c.make(store);
        // Reads the directory afresh on each call. The names are sorted because directory_iterator
        // gives them in no fixed order, and two unsorted listings of the same files could differ.
        const auto listing = [&] {
            std::vector<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(data.Path()))
                names.push_back(e.path().filename().string());
            std::sort(names.begin(), names.end());
            return names;
        };
        const auto before = listing();
        auto prefs = RunZoofold("prefs --data-dir '" + data.Path().string() + "'");
        EXPECT_EQ(prefs.status, 1) << prefs.out;
        EXPECT_NE(prefs.out.find(store.string()), std::string::npos) << prefs.out;
        EXPECT_NE(prefs.out.find(c.reason), std::string::npos) << prefs.out;
        // This catches a store that was renamed or a side file left behind, but it compares names
        // only. The contents are compared separately after the loop.
        EXPECT_EQ(listing(), before);
    }
    std::ofstream(dir.Path() / "preferences.db") << "this is not a database, just text";
    RunZoofold("prefs " + DirArg());
    std::ifstream in(dir.Path() / "preferences.db");
    // istreambuf_iterator copies the characters as they are, where istream_iterator<char> would
    // skip the spaces and make the comparison fail.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}),
              "this is not a database, just text");
}

// Over a file-size limit the store's writes fail and are reported; the game runs on.
TEST_F(RunnerTest, FileSizeLimitIsReportedInsteadOfEndingTheGame) {
    // The prefix is run by the same shell just before the runner, so the limit reaches the runner
    // but not the test process. Writing past a file-size limit raises SIGXFSZ, which ends a
    // process by default, so status 0 also shows that the signal did not stop the game.
    auto run =
        testing_support::RunZoofoldWith("ulimit -f 0;", "--headless --frames 30 " + DataArg());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Preference store: could not open"), std::string::npos) << run.out;
}

// Looks for the old bytes under a new name, then for a launch count in a working store, so both
// halves of the recovery are covered.
TEST_F(RunnerTest, DamagedStoreIsMovedAsideAndTheGameStillRuns) {
    std::ofstream(dir.Path() / "preferences.db") << "this is not a database, just text";
    auto run = RunZoofold("--headless --frames 10 " + DataArg());
    EXPECT_EQ(run.status, 0) << run.out;
    bool kept = false;
    // The trailing dot in the prefix matters: it matches a copy with a suffix after the store's
    // name but not the new preferences.db itself.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().filename().string().starts_with("preferences.db.")) {
            std::ifstream in(e.path());
            std::string text((std::istreambuf_iterator<char>(in)), {});
            // One file with the old text is enough; other files with the same prefix do not undo
            // the match.
            kept = kept || text == "this is not a database, just text";
        }
    EXPECT_TRUE(kept);
    EXPECT_NE(RunZoofold("prefs " + DirArg()).out.find("zoofold.launches\tint\t1"),
              std::string::npos);
}

}  // namespace

namespace {

TEST_F(RunnerTest, ScriptTapsButtonAndReadsItsText) {
    const auto path = WriteScript(
        "# the built-in screen counts taps\n"
        "frames 2\n"
        "expect-text TapCount Taps: 0\n"
        "tap TapButton\n"
        "tap Canvas/TapButton\n"
        "expect-text TapCount Taps: 2\n"
        "expect-text TapCount Taps: 3\n");
    auto r = RunZoofold("--headless --script '" + path + "' " + DataArg());
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find(":7:"), std::string::npos) << r.out;
    // The taps are in the store although the run ended with a failed expectation.
    EXPECT_NE(RunZoofold("prefs " + DirArg()).out.find("zoofold.taps\tint\t2"), std::string::npos);
}

}  // namespace

namespace {

// The shipped play scripts, run as a player would from the command line.
TEST_F(RunnerTest, MergeOnceScriptUnlocksTheHybridAndStoresThePoint) {
    const std::string script = std::string(ZOOFOLD_SOURCE_DIR) + "/tools/scripts/merge-once.script";
    auto r = RunZoofold("--headless --script '" + script + "' " + DirArg());
    // A failed expect line would make the status non-zero, so this covers the script's own checks
    // before the store is read.
    ASSERT_EQ(r.status, 0) << r.out;
    auto prefs = RunZoofold("prefs " + DirArg()).out;
    EXPECT_NE(prefs.find("DATABASED_VARIABLE.Ligle.Unlocked\ttext\tTrue\n"), std::string::npos)
        << prefs;
    EXPECT_NE(prefs.find("DATABASED_VARIABLE.ProgressPoints\ttext\t1\n"), std::string::npos)
        << prefs;
}

// Only the stored level is checked here; anything the script expects of the screen reaches this
// test through the exit status alone.
TEST_F(RunnerTest, LevelUpScriptRaisesTheLevelAndShowsThePanelLater) {
    const std::string script = std::string(ZOOFOLD_SOURCE_DIR) + "/tools/scripts/level-up.script";
    auto r = RunZoofold("--headless --script '" + script + "' " + DirArg());
    ASSERT_EQ(r.status, 0) << r.out;
    auto prefs = RunZoofold("prefs " + DirArg()).out;
    EXPECT_NE(prefs.find("DATABASED_VARIABLE.ProgressLevel\ttext\t1\n"), std::string::npos)
        << prefs;
}

// Always an animal on the stage and the card, the back key, and a level-up a quick player
// skipped past: every step is checked by the script's own expect lines.
TEST_F(RunnerTest, FirstLaunchScriptPlaysAsANewPlayerWould) {
    const std::string script =
        std::string(ZOOFOLD_SOURCE_DIR) + "/tools/scripts/first-launch.script";
    auto r = RunZoofold("--headless --script '" + script + "' " + DirArg());
    ASSERT_EQ(r.status, 0) << r.out;
    auto prefs = RunZoofold("prefs " + DirArg()).out;
    EXPECT_NE(prefs.find("DATABASED_VARIABLE.Tiger.Unlocked\ttext\tTrue\n"), std::string::npos)
        << prefs;
}

// Shipped data with one file replaced: the game stops before its first frame, exit status 1,
// naming the file and the record or entry, for every command that reads the catalogue too.
TEST_F(RunnerTest, BadGameDataStopsTheGameNamingTheFileAndTheRecord) {
    const std::filesystem::path shipped = std::string(ZOOFOLD_SOURCE_DIR) + "/resources/Data";
    struct Case {
        const char* file;
        std::string text;
        const char* where;
        const char* problem;
    };
    // Indexes in the reported place count from 0, so levels[1] is the second level. 1e400 is valid
    // JSON but beyond the largest double, about 1.8e308. The 80000 open brackets go far past the
    // 128 levels named in the message, deep enough to exhaust the stack of a reader that recursed
    // without a limit.
    const Case cases[] = {
        {"ProgressLevels.json",
         R"({"levels": [{"PointsRequired": 3, "AnimalUnlocked": "Tiger"},)"
         R"( {"PointsRequired": 4, "AnimalUnlocked": "Tigre"}]})",
         "levels[1]", "\"Tigre\""},
        {"AnimalDatabase.json",
         R"({"records": [{"name": "Lion"}, {"name": "Eagle", "worldSettings":)"
         R"( {"HeightAboveGround": 1e400}}], "animals": ["Lion", "Eagle"]})",
         "records[1].worldSettings.HeightAboveGround", "number overflow"},
        {"AnimalDatabase.json",
         R"({"records": [{"name": "Lion", "animation": )" + std::string(80000, '[') +
             std::string(80000, ']') + "}], \"animals\": [\"Lion\"]}",
         "records[0].animation", "nested deeper than 128 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // A fresh copy per case leaves exactly one bad file. Reusing the directory would keep the
        // previous bad file, and copy_file without options fails when its target exists.
        testing_support::TempDir resources{"zoofold-bad-resources"};
        std::filesystem::create_directories(resources.Path() / "Data");
        for (const char* name : {"AnimalDatabase.json", "ProgressLevels.json"})
            std::filesystem::copy_file(shipped / name, resources.Path() / "Data" / name);
        std::ofstream(resources.Path() / "Data" / c.file, std::ios::trunc) << c.text;
        // The trailing space separates the assignment from the command it precedes, so the
        // variable is set for that one run only.
        const std::string env = "ZOOFOLD_RESOURCES='" + resources.Path().string() + "' ";
        const auto game =
            testing_support::RunZoofoldWith(env, "--headless --frames 10 " + DirArg());
        EXPECT_EQ(game.status, 1) << game.out;
        for (const char* part : {c.file, c.where, c.problem})
            EXPECT_NE(game.out.find(part), std::string::npos) << part << " in " << game.out;
        // The second search starts one character after the first match, so a second mention
        // anywhere fails. If the place is missing, npos + 1 wraps to 0 and this check passes; the
        // loop above has already reported that.
        const auto first = game.out.find(c.where);
        EXPECT_EQ(game.out.find(c.where, first + 1), std::string::npos)
            << "said once: " << game.out;
        // The catalogue command is tried only where the animal database is the broken file.
        if (std::string(c.file) != "AnimalDatabase.json") continue;
        const auto listing = testing_support::RunZoofoldWith(env, "catalogue " + DirArg());
        // Non-zero alone would also accept a crash, so the -1 of a run ended by a signal is ruled
        // out next.
        EXPECT_NE(listing.status, 0);
        EXPECT_NE(listing.status, -1) << "ended by a signal";
        EXPECT_NE(listing.out.find(c.where), std::string::npos) << listing.out;
    }
}

TEST_F(RunnerTest, DataDirectoryThatCannotKeepProgressStopsTheGameAtStart) {
    const auto file = dir.Path() / "a-file";
    std::ofstream(file) << "not a directory";
    const auto readOnly = dir.Path() / "read-only";
    std::filesystem::create_directory(readOnly);
    // Read and execute let the owner list and enter the directory, but without write permission
    // nothing can be created in it.
    std::filesystem::permissions(
        readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    struct Case {
        std::filesystem::path dataDir;
        const char* reason;
        bool needsPermissions;
    };
    // Each obstacle is tried as the data directory itself and as the parent of a missing one, so
    // both opening and creating are covered. A path that passes through a regular file gives the
    // same "Not a directory" as the file itself.
    const Case cases[] = {
        {file, "Not a directory", false},
        {file / "below", "Not a directory", false},
        {readOnly, "Permission denied", true},
        {readOnly / "below", "Permission denied", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataDir.string());
        // Permissions do not hold back the superuser.
        if (c.needsPermissions && ::geteuid() == 0) continue;
        const auto run = RunZoofold("--headless --frames 5 --screen Boot --data-dir '" +
                                    c.dataDir.string() + "'");
        EXPECT_EQ(run.status, 1) << run.out;
        // The path in the message is the one given on the command line, not the parent that caused
        // the failure.
        EXPECT_NE(run.out.find("cannot keep progress in the data directory " + c.dataDir.string() +
                               ": " + c.reason),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("Preference store"), std::string::npos) << "stopped before it";
    }
    // Write permission has to come back first, because the next run creates two missing levels,
    // "new" and "deeper", inside this directory.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
    EXPECT_EQ(RunZoofold("--headless --frames 1 --screen Boot --data-dir '" +
                         (readOnly / "new" / "deeper").string() + "'")
                  .status,
              0)
        << "a missing directory is created";
}

// The resource directory exists but is empty, so the failure comes from the missing file and not
// from a bad ZOOFOLD_RESOURCES path.
TEST_F(RunnerTest, MissingCatalogueStopsBeforeTheFirstFrameNamingTheFile) {
    testing_support::TempDir resources{"zoofold-empty-resources"};
    const std::string cmd = "ZOOFOLD_RESOURCES='" + resources.Path().string() + "' ";
    auto r = testing_support::RunZoofoldWith(cmd, "--headless --frames 10 " + DirArg());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("AnimalDatabase"), std::string::npos) << r.out;
}

}  // namespace
