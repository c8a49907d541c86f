// The framework's start-up and stop inside the zoofold runner: clean with the shipped
// configuration, in dependency order and back in reverse when the logger shows every line, and
// reported when the configuration names a class that does not exist.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/EngineFixture.h"
#include "tests/support/RunZoofold.h"

namespace {

namespace fs = std::filesystem;

using Result = testing_support::RunResult;

// Checks how the framework starts and stops by reading the log lines the runner prints. LinesWith
// keeps matching lines in output order, so comparing its result with a full list checks order,
// completeness and the absence of extra lines together. A test that needs another configuration
// copies the resource tree into its temporary directory, edits config.json as plain text and
// passes the copy to the runner through the ZOOFOLD_RESOURCES prefix. The source resources are
// only read.
Result RunRunner(const std::string& prefix, const std::string& args) {
    return testing_support::RunZoofoldWith(prefix, args);
}

// The match is case-sensitive and may fall anywhere in the line. Returned lines have no newline,
// so they can be compared directly with literals.
std::vector<std::string> LinesWith(const std::string& out, const std::string& fragment) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find(fragment) != std::string::npos) lines.push_back(line);
    return lines;
}

// The warnings of a run but those of the cross-promotion connector's failed attempts: the
// shipped server address is not reachable from a test.
std::vector<std::string> Warnings(const std::string& out) {
    std::vector<std::string> lines = LinesWith(out, "[warning]");
    // Only the connector's "on attempt" lines are dropped; any other warning with the [zelka] tag
    // stays in the result and fails the tests that expect none.
    std::erase_if(lines, [](const std::string& line) {
        return line.find("[zelka] Could not fetch data from server on attempt") !=
               std::string::npos;
    });
    return lines;
}

fs::path ShippedResources() {
    // An unset variable and an empty one are treated alike, and both fall back to the source tree.
    // The null test must come first, since the second reads through the pointer.
    if (const char* env = std::getenv("ZOOFOLD_RESOURCES"); env && *env) return env;
    return fs::path(ZOOFOLD_SOURCE_DIR) / "resources";
}

class StartupTest : public ::testing::Test {
  protected:
    testing_support::TempDir dir{"zoofold-startup"};
    // The data goes in a subdirectory beside the "resources" copy, so the runner's files and the
    // edited configuration never mix. Nothing here creates it; the runner makes a missing data
    // directory itself.
    [[nodiscard]] std::string DataArg() const {
        return "--data-dir '" + (dir.Path() / "data").string() + "'";
    }
    // A copy of the shipped resources whose configuration is changed by `edit`; the prefix that
    // makes the runner use it.
    template <class Edit>
    std::string ResourcesWith(Edit&& edit) {
        const fs::path root = dir.Path() / "resources";
        // Without an overwrite option fs::copy fails on files that already exist, so ResourcesWith
        // can be called once per test.
        fs::copy(ShippedResources(), root, fs::copy_options::recursive);
        const fs::path config = root / "Core" / "config.json";
        std::ifstream in(config);
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function named text instead of a string.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The file is closed before the same path is opened again for writing with its old
        // contents cut off.
        in.close();
        edit(text);
        std::ofstream(config, std::ios::trunc) << text;
        return "ZOOFOLD_RESOURCES='" + root.string() + "' ";
    }
    // Changes the first occurrence only. ASSERT_NE returns from this function alone, which must
    // therefore be void; if the text is missing, the failure is recorded and the configuration
    // stays unedited. Being static lets the edit lambdas call it without capturing the fixture.
    static void Replace(std::string& text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << "the shipped configuration has no " << from;
        text.replace(at, from.size(), to);
    }
};

// Exit status 0 would not reveal a problem that was only logged, so warnings and errors are
// searched for separately.
TEST_F(StartupTest, ShippedConfigurationStartsAndStopsWithoutWarnings) {
    const Result run = RunRunner("", "--headless --frames 120 " + DataArg());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Warnings(run.out).empty()) << run.out;
    EXPECT_TRUE(LinesWith(run.out, "[error]").empty()) << run.out;
}

TEST_F(StartupTest, ServicesStartInDependencyOrderAndStopInReverse) {
    const std::string prefix = ResourcesWith([](std::string& text) {
        // Every severity in every build kind.
        for (int i = 0; i < 3; ++i) {
            // The replacement puts a space before the colon, so this search no longer matches an
            // entry already changed and each pass moves on to the next. With the usual spelling,
            // all three passes would edit the first entry.
            const auto at = text.find("\"typeFilter\": ");
            ASSERT_NE(at, std::string::npos);
            // The value ends at a comma, a line break or a closing brace, which also covers an
            // entry that is last in its object.
            const auto end = text.find_first_of(",\n}", at);
            // 2147483647 is 2^31 - 1, a mask with its 31 lowest bits set.
            text.replace(at, end - at, "\"typeFilter\" : 2147483647");
        }
    });
    const Result run = RunRunner(prefix, "--headless --frames 120 " + DataArg());
    ASSERT_EQ(run.status, 0) << run.out;
    // Metadata has no dependencies; the advertising identifier (declaring none) follows every
    // core service; consent, then the services that need it.
    EXPECT_EQ(LinesWith(run.out, "Will initialize service"),
              (std::vector<std::string>{
                  "[info] Will initialize service synchronously: IApplicationMetadataService",
                  "[info] Will initialize service asynchronously: ILoggerConfiguratorService",
                  "[info] Will initialize service synchronously: IFrameHostService",
                  "[info] Will initialize service synchronously: IInputService",
                  "[info] Will initialize service asynchronously: IActivityService",
                  "[info] Will initialize service synchronously: IAssetsService",
                  "[info] Will initialize service synchronously: IAdvertisingIdService",
                  "[info] Will initialize service synchronously: IConsentService",
                  "[info] Will initialize service synchronously: IFirebaseService",
                  "[info] Will initialize service synchronously: IFirebaseCrashlyticsService",
                  "[info] Will initialize service synchronously: IFacebookService",
                  "[info] Will initialize service synchronously: IFirebaseRemoteConfigService",
                  "[info] Will initialize service synchronously: CrossPromoService"}))
        << run.out;
    // Comparing with a one-element list requires exactly one such line, so a second initialization
    // would fail as well.
    EXPECT_EQ(LinesWith(run.out, "'Core' initialization finished with"),
              std::vector<std::string>{"[info] 'Core' initialization finished with success."});
    // The shortened fragment matches both "Deinitializing", logged for the Core class, and
    // "Deinitialize", logged for each service. The start-up lines name interfaces and these name
    // classes, but the order is the exact mirror: CrossPromoService starts last and stops first,
    // and the metadata service starts first and stops last.
    EXPECT_EQ(LinesWith(run.out, "Deinitializ"),
              (std::vector<std::string>{
                  "[info] Deinitializing Core class of type 'tessary.Core'",
                  "[info] Deinitialize service of type 'tessary.CrossPromoService'",
                  "[info] Deinitialize service of type 'tessary.FirebaseRemoteConfigService'",
                  "[info] Deinitialize service of type 'tessary.FacebookService'",
                  "[info] Deinitialize service of type 'tessary.AndroidFirebaseCrashlyticsService'",
                  "[info] Deinitialize service of type 'tessary.FirebaseService'",
                  "[info] Deinitialize service of type 'tessary.ConsentService'",
                  "[info] Deinitialize service of type 'tessary.AndroidAdvertisingIdService'",
                  "[info] Deinitialize service of type 'tessary.AssetsService'",
                  "[info] Deinitialize service of type 'tessary.ActivityService'",
                  "[info] Deinitialize service of type 'tessary.InputService'",
                  "[info] Deinitialize service of type 'tessary.FrameHostService'",
                  "[info] Deinitialize service of type 'tessary.LoggerConfiguratorService'",
                  "[info] Deinitialize service of type 'tessary.ApplicationMetadataService'"}))
        << run.out;
    EXPECT_TRUE(Warnings(run.out).empty()) << run.out;
    EXPECT_TRUE(LinesWith(run.out, "[error]").empty()) << run.out;
}

TEST_F(StartupTest, ConfiguredClassThatDoesNotExistIsReportedAndTheGameRunsOn) {
    const std::string prefix = ResourcesWith([](std::string& text) {
        // The assets entry is only an anchor and is written back unchanged, so the sole difference
        // from the source configuration is the added input service type.
        Replace(text, "\"assetsServiceType\": \"\"",
                "\"inputServiceType\": \"tessary.NoSuchInput\", \"assetsServiceType\": \"\"");
    });
    const Result run = RunRunner(prefix, "--headless --frames 30 " + DataArg());
    ASSERT_EQ(run.status, 0) << run.out;
    // The list must hold this one error and no other, so a missing input class may not cause
    // further errors in later services.
    EXPECT_EQ(LinesWith(run.out, "[error]"),
              std::vector<std::string>{
                  "[error] The reflected type tessary.NoSuchInput was not found in Assembly. This "
                  "might have happened because of namespace change. Please verify your 'Services "
                  "Facade Config'"})
        << run.out;
}

}  // namespace
