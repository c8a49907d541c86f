// The conditional raise: off until the diagnostics settings are applied, the "throwExceptions"
// text rule, the errors that are only logged, and the watched property following patches.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/config/ConfigTools.h"
#include "framework/config/PropertyTree.h"
#include "framework/services/Core.h"
#include "framework/services/Exceptions.h"
#include "tests/framework/ConfigTestFixture.h"

namespace {

using tessary::Exceptions;
using tessary::PropertyTree;
using Level = engine::LogLevel;

// Exercises the static switch that decides whether Exceptions::Throw raises its argument or only
// reports it to WouldThrow handlers and the error log. Initialize sets the switch from a
// diagnostics sub-tree and goes on following it until Deinitialize. The first tests call
// Initialize directly; the last two let Core::Initialize do it, with an empty service table so
// that no service plays a part. Since the state is static, those two restart the engine for each
// case.
class ExceptionsTest : public testing_support::ConfigFixture {};

TEST_F(ExceptionsTest, ErrorsAreLoggedNotRaisedUntilTheSettingsAreApplied) {
    std::vector<std::string> reported;
    Exceptions::WouldThrow().Add([&](const std::exception& e) { reported.push_back(e.what()); });
    EXPECT_FALSE(Exceptions::ThrowExceptions());
    EXPECT_NO_THROW(Exceptions::Throw(std::out_of_range("index 7")));
    EXPECT_EQ(reported, std::vector<std::string>{"index 7"});
    EXPECT_EQ(Count(Level::Error, "Exception has not been thrown! index 7"), 1u);

    // No sub-tree at all counts as the default, which is on.
    Exceptions::Initialize(nullptr);
    EXPECT_TRUE(Exceptions::ThrowExceptions());
    // The error arrives with its own type, not as a plain std::exception.
    EXPECT_THROW(Exceptions::Throw(std::out_of_range("index 8")), std::out_of_range);
    // A raised error goes to the caller alone: the handler list still holds only "index 7", and
    // nothing is logged.
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(Count(Level::Error, "index 8"), 0u);
}

TEST_F(ExceptionsTest, FlagIsOnExactlyWhenTheTextLowerCasedIsTrue) {
    struct Case {
        const char* diagnostics;  // the sub-tree's JSON
        bool on;
    };
    // A missing key means on, but a key that is present must read "true" once lower-cased. So
    // "TRUE" is on, while 1 and null are off.
    const Case cases[] = {
        {R"({})", true},
        {R"({"throwExceptions":true})", true},
        {R"({"throwExceptions":false})", false},
        {R"({"throwExceptions":"TRUE"})", true},
        {R"({"throwExceptions":"True"})", true},
        {R"({"throwExceptions":"false"})", false},
        {R"({"throwExceptions":"yes"})", false},
        {R"({"throwExceptions":1})", false},
        {R"({"throwExceptions":null})", false},
    };
    // No restart is needed between rows, because each Initialize call replaces the flag left by
    // the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diagnostics);
        Exceptions::Initialize(std::make_shared<PropertyTree>(PropertyTree::Parse(c.diagnostics)));
        EXPECT_EQ(Exceptions::ThrowExceptions(), c.on);
    }
}

TEST_F(ExceptionsTest, WatchedPropertyFollowsPatchesUntilDeinitialized) {
    ShipDocument(R"({"diagnostics":{"throwExceptions":true}})");
    const auto config = tessary::ConfigTools::LoadConfig();
    // The sub-tree comes from the loaded configuration and not from a separately parsed text, so
    // the patches below reach it.
    Exceptions::Initialize(config->Tree().FindTreePtr("diagnostics"));
    ASSERT_TRUE(Exceptions::ThrowExceptions());

    tessary::ConfigTools::ApplyPatch(R"({"diagnostics":{"throwExceptions":false}})", false);
    EXPECT_FALSE(Exceptions::ThrowExceptions());
    tessary::ConfigTools::ApplyPatch(R"({"diagnostics":{"throwExceptions":"TRUE"}})", false);
    EXPECT_TRUE(Exceptions::ThrowExceptions());

    Exceptions::Deinitialize();
    tessary::ConfigTools::ApplyPatch(R"({"diagnostics":{"throwExceptions":false}})", false);
    // Deinitialize ends the watch but leaves the flag as it was: the last patch says false and the
    // flag stays true.
    EXPECT_TRUE(Exceptions::ThrowExceptions());
}

TEST_F(ExceptionsTest, TheRegistrysWatchFollowsPatchesThatReplaceTheDiagnosticsSubTree) {
    // Each step is a patch applied after the registry has started, and the flag it leaves.
    struct Step {
        const char* patch;
        bool on;
    };
    struct Case {
        const char* document;
        std::vector<Step> steps;
    };
    // In the first case the null patch removes the sub-tree and the flag stays on; the next patch
    // then creates a different sub-tree. A watch tied to the old one would miss the false that it
    // brings.
    const Case cases[] = {
        // The sub-tree is dropped and a new one takes its key.
        {R"({"diagnostics":{"throwExceptions":true}})",
         {{R"({"diagnostics":null})", true},
          {R"({"diagnostics":{"throwExceptions":false}})", false},
          {R"({"diagnostics":{"throwExceptions":true}})", true}}},
        // No sub-tree at start; a patch brings one.
        {R"({})", {{R"({"diagnostics":{"throwExceptions":false}})", false}}},
        // A container in its place at start, then an object.
        {R"({"diagnostics":[]})",
         {{R"({"diagnostics":{"throwExceptions":"FALSE"}})", false},
          {R"({"diagnostics":{"throwExceptions":"True"}})", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        Restart();
        ShipDocument(c.document);
        // With no services to wait for, the registry is initialized as soon as Initialize returns.
        tessary::Core::UseServiceTable(tessary::ServiceTable("empty"));
        tessary::Core::Initialize();
        ASSERT_TRUE(tessary::Core::IsInitialized());
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.patch);
            tessary::ConfigTools::ApplyPatch(step.patch, false);
            EXPECT_EQ(Exceptions::ThrowExceptions(), step.on);
        }
        Exceptions::Deinitialize();
        // Under the text rule "neither" would switch the flag off. The first and third cases end
        // with it on, so there a watch that was still alive would show.
        tessary::ConfigTools::ApplyPatch(R"({"diagnostics":{"throwExceptions":"neither"}})", false);
        EXPECT_EQ(Exceptions::ThrowExceptions(), c.steps.back().on);
    }
}

TEST_F(ExceptionsTest, RegistryStartupAppliesTheDiagnosticsSettings) {
    struct Case {
        const char* document;
        bool on;
    };
    const Case cases[] = {
        {"{}", true},
        {R"({"diagnostics":{"throwExceptions":false}})", false},
        {R"({"diagnostics":[]})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        Restart();
        ShipDocument(c.document);
        tessary::Core::UseServiceTable(tessary::ServiceTable("empty"));
        // The case before may have left the flag on, as the first one does, so this also checks
        // that Restart puts it back to off.
        EXPECT_FALSE(Exceptions::ThrowExceptions());
        tessary::Core::Initialize();
        EXPECT_TRUE(tessary::Core::IsInitialized());
        EXPECT_EQ(Exceptions::ThrowExceptions(), c.on);
    }
}

}  // namespace
