// The logger's filter decisions, as one table, and the life of the configuration list.
#include <gtest/gtest.h>

#include "framework/logging/DefaultOutputConfig.h"
#include "framework/logging/EngineLogOutput.h"
#include "framework/logging/Log.h"
#include "tests/framework/LogTestOutputs.h"
#include "tests/support/EngineFixture.h"

namespace {

using logtest::RecordingOutput;
using logtest::Rule;
using logtest::TestOutputConfig;
using tessary::CallSite;
using tessary::CategoryConfig;
using tessary::Log;
using tessary::Severity;

// Lets all three named severities through, so in the cases that use it only a category rule can
// hide a message.
constexpr Severity InfoWarningError = Severity::Info | Severity::Warning | Severity::Error;

class LogFilterTest : public testing_support::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The output type has to be known before a test adds its configuration: an unknown type
        // falls back to the engine's log, and Take would then find nothing. Taking once here drops
        // records left by earlier tests.
        RecordingOutput::Register();
        (void)RecordingOutput::Take();
    }
};

// One row of the table: a configuration, a message and the expected answer, which must hold for
// the direct query and for both ways of logging.
struct FilterCase {
    const char* name;
    // Having no list and having an empty list are separate inputs that must lead to the same
    // result.
    std::optional<std::vector<CategoryConfig>> rules;
    Severity typeFilter;
    bool autogenerate;
    const char* function;  // the calling code location as the compiler names it
    Severity severity;
    tessary::Priority priority;
    bool shown;
};

// Each row gets its own configuration, which is added, queried, logged through twice and removed
// again, so rows do not affect each other and can be added in any order.
TEST_F(LogFilterTest, DecisionTable) {
    // Run in A::B::C falls under both rules and A.B, the deeper, decides: a warning is hidden and
    // an error shown. Run in A::X falls under A alone, so its warning is shown.
    const std::vector<CategoryConfig> deeper = {Rule("A", Severity::All),
                                                Rule("A.B", Severity::Error)};
    // The same two rules the other way round must give the same answer, because depth decides and
    // not position.
    const std::vector<CategoryConfig> deeperListedFirst = {Rule("A.B", Severity::Error),
                                                           Rule("A", Severity::All)};
    // The third argument is the lowest priority the rule lets through, inclusive: 4 is hidden and
    // 5 is shown. 0xFFFFFFFF is shown too, though as a signed number it would be -1 and fall below
    // 5.
    const std::vector<CategoryConfig> priority5 = {Rule("A.B", Severity::All, 5)};
    const std::vector<CategoryConfig> byClass = {Rule("Shop", Severity::Error)};
    // A class without a namespace yields just the category Shop, so this rule has nothing to match
    // and the warning is shown.
    const std::vector<CategoryConfig> byClassMethod = {Rule("Shop.Buy", Severity::Error)};
    // The order tells which duplicate was kept: a warning is hidden under Error but would be shown
    // if All had won.
    const std::vector<CategoryConfig> duplicates = {Rule("A.B.C", Severity::Error),
                                                    Rule("A.B.C", Severity::All)};
    // None on the method beats All on the namespace above it, so even an error is hidden.
    const std::vector<CategoryConfig> method = {Rule("A.B.C.Run", Severity::None),
                                                Rule("A.B", Severity::All)};
    // Were case ignored, this rule would cover A.B and hide the warning; the row expects it shown.
    const std::vector<CategoryConfig> lowerCase = {Rule("a.b", Severity::Error)};
    // Yields the categories A, A.B, A.B.C and A.B.C.Run, so a rule on any of these names matches.
    const char* inABC = "void A::B::C::Run()";
    const char* inAX = "void A::X::Run(int)";

    const FilterCase cases[] = {
        {"default mask shows info", std::nullopt, tessary::DefaultSeverityFilter, true, inABC,
         Severity::Info, 0, true},
        {"mask 6 hides info", std::nullopt, Severity::Warning | Severity::Error, true, inABC,
         Severity::Info, 0, false},
        {"mask 6 shows warning", std::nullopt, Severity::Warning | Severity::Error, true, inABC,
         Severity::Warning, 0, true},
        {"mask 6 shows error", std::nullopt, Severity::Warning | Severity::Error, true, inABC,
         Severity::Error, 0, true},
        {"mask None hides all", std::nullopt, Severity::None, true, inABC, Severity::Error, 0,
         false},
        {"severity outside Info..Error passes the default mask", std::nullopt,
         tessary::DefaultSeverityFilter, true, inABC, static_cast<Severity>(8), 0, true},
        {"mask is tested before rules", deeper, Severity::Error, true, inAX, Severity::Warning, 0,
         false},
        {"deeper rule wins: warning in A.B.C hidden", deeper, InfoWarningError, true, inABC,
         Severity::Warning, 0, false},
        {"deeper rule wins: error in A.B.C shown", deeper, InfoWarningError, true, inABC,
         Severity::Error, 0, true},
        {"shallower rule for A.X shows the warning", deeper, InfoWarningError, true, inAX,
         Severity::Warning, 0, true},
        {"configured order does not matter", deeperListedFirst, InfoWarningError, true, inABC,
         Severity::Warning, 0, false},
        {"method rule is deepest", method, InfoWarningError, true, inABC, Severity::Error, 0,
         false},
        {"priority below minimum hidden", priority5, InfoWarningError, true, inABC, Severity::Info,
         4, false},
        {"priority at minimum shown", priority5, InfoWarningError, true, inABC, Severity::Info, 5,
         true},
        {"priority compared unsigned", priority5, InfoWarningError, true, inABC, Severity::Info,
         0xFFFFFFFFu, true},
        {"class without namespace matches class rule", byClass, InfoWarningError, true,
         "void Shop::Buy()", Severity::Warning, 0, false},
        {"class without namespace never matches class.method", byClassMethod, InfoWarningError,
         true, "void Shop::Buy()", Severity::Warning, 0, true},
        {"duplicate: first rule in configured order wins", duplicates, InfoWarningError, true,
         inABC, Severity::Warning, 0, false},
        {"no matching rule shows", deeper, InfoWarningError, true, "void Other::Z::Run()",
         Severity::Info, 0, true},
        {"comparison is case-sensitive", lowerCase, InfoWarningError, true, inABC,
         Severity::Warning, 0, true},
        {"autogenerate off: rules never hide", deeper, InfoWarningError, false, inABC,
         Severity::Warning, 0, true},
        {"no code location: shown", deeper, InfoWarningError, true, nullptr, Severity::Warning, 0,
         true},
        {"empty rule list behaves as none", std::vector<CategoryConfig>{}, InfoWarningError, true,
         inABC, Severity::Warning, 0, true},
        {"logger's own frames carry no categories",
         std::vector<CategoryConfig>{Rule("tessary", Severity::None)}, InfoWarningError, true,
         "void tessary::Logger::AddConfig()", Severity::Warning, 0, true},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = std::make_shared<TestOutputConfig>();
        config->categories = c.rules;
        config->typeFilter = c.typeFilter;
        // The configuration must be active before it is queried, since CanDisplayLog answers true
        // for one that is not, and the rows expecting false would fail.
        Log::AddConfig(config);
        Log::SetAutogenerateCategories(c.autogenerate);
        (void)RecordingOutput::Take();
        // Log() is the fixture's access to the engine's log, while Log:: names the logger class,
        // because lookup before :: ignores functions. Clearing comes after AddConfig, which warns
        // in the row with duplicate rules; that warning would spoil the count of zero below.
        Log().Clear();
        const CallSite site(c.function, "Shop.cpp");

        EXPECT_EQ(Log::CanDisplayLog(*config, c.priority, c.severity, site), c.shown);

        // The formatted family decides the same way.
        const auto formatted = [&] {
            // The formatted calls take no separate site argument, so the code location travels
            // inside the format text.
            const tessary::FormatText format("n={0}", site);
            // The static helpers cover three severities. The row with severity 8 fits none of them
            // and goes through the logger instance, where severity and site are passed explicitly.
            if (c.severity == Severity::Warning)
                Log::WarningFormat(c.priority, format, 7);
            else if (c.severity == Severity::Error)
                Log::ErrorFormat(c.priority, format, 7);
            else if (c.severity == Severity::Info)
                Log::InfoFormat(c.priority, format, 7);
            else
                Log::Instance().LogFormat(tessary::MessageArgs("n={0}", 7), c.priority, c.severity,
                                          site);
        };
        if (c.severity == Severity::Warning)
            Log::Warning("plain", c.priority, site);
        else if (c.severity == Severity::Error)
            Log::Error("plain", c.priority, site);
        else if (c.severity == Severity::Info)
            Log::Info("plain", c.priority, site);
        else
            Log::Instance().Log("plain", c.priority, c.severity, site);
        formatted();

        const auto written = RecordingOutput::Take();
        // A shown row writes exactly two records, the plain one first and then the formatted one;
        // a hidden row must write none by either route.
        if (c.shown) {
            ASSERT_EQ(written.size(), 2u);
            EXPECT_EQ(written[0].message, "plain");
            EXPECT_EQ(written[1].message, "n=7");
            EXPECT_EQ(written[1].priority, c.priority);
            EXPECT_EQ(written[1].severity, c.severity);
        } else {
            EXPECT_TRUE(written.empty());
        }
        // The configuration disables the built-in output, so the engine's log stays silent.
        EXPECT_EQ(Log().Entries().size(), 0u);
        // Left active, this configuration would also accept messages of later rows and break their
        // count of two.
        Log::RemoveConfig(config);
    }
}

TEST_F(LogFilterTest, WithoutStoredConfigurationInfoGoesOnceToTheEngineLog) {
    Log::Info("hello");
    // Stops the test when the log is empty, because front() on an empty list is undefined.
    ASSERT_EQ(Log().Count(engine::LogLevel::Info), 1u);
    EXPECT_EQ(Log().Entries().front().message, "hello");
    const auto& defaultConfig = Log::Instance().DefaultOutputConfiguration();
    EXPECT_NE(dynamic_cast<const tessary::DefaultOutputConfig*>(defaultConfig.config.get()),
              nullptr);
    EXPECT_EQ(defaultConfig.outputProviderType, tessary::EngineLogOutput::FullName);
    // The single entry is the built-in configuration, which is active while nothing has been
    // added.
    EXPECT_EQ(Log::Instance().OutputConfigurations().size(), 1u);
}

TEST_F(LogFilterTest, BuiltInOutputLeavesAndComesBackWithTheConfigurationsThatDisableIt) {
    auto& logger = Log::Instance();
    // Fetched before any change, so that later checks can tell that the very same object comes
    // back and not a new one like it.
    const auto builtIn = logger.BuiltInOutputConfiguration().config;
    auto first = std::make_shared<TestOutputConfig>();
    auto second = std::make_shared<TestOutputConfig>();
    auto keeper = std::make_shared<TestOutputConfig>();
    // With this off the configuration joins the built-in one rather than replacing it, and it
    // stays in the list throughout the test.
    keeper->disableBuiltIn = false;

    // Compares configurations by address and in list order, so both identity and position are
    // checked.
    const auto configs = [&] {
        std::vector<const tessary::ILoggerOutputConfig*> list;
        for (const auto& o : logger.OutputConfigurations()) list.push_back(o.config.get());
        return list;
    };
    Log::AddConfig(keeper);
    EXPECT_EQ(configs(),
              (std::vector<const tessary::ILoggerOutputConfig*>{builtIn.get(), keeper.get()}));
    EXPECT_EQ(logger.DefaultOutputConfiguration().config, builtIn);

    Log::AddConfig(first);
    Log::AddConfig(second);
    EXPECT_EQ(configs(), (std::vector<const tessary::ILoggerOutputConfig*>{
                             keeper.get(), first.get(), second.get()}));
    // The default is not simply the head of the list: keeper stands first, yet the default is
    // first, the earlier of the two configurations that disable the built-in one.
    EXPECT_EQ(logger.DefaultOutputConfiguration().config, first);

    Log::RemoveConfig(first);  // `second` still disables it
    EXPECT_EQ(configs(),
              (std::vector<const tessary::ILoggerOutputConfig*>{keeper.get(), second.get()}));
    EXPECT_EQ(logger.DefaultOutputConfiguration().config, second);

    // No remaining configuration disables the built-in one, so it returns, but at the end of the
    // list behind keeper and not in its old place at the front. It also becomes the default again.
    Log::RemoveConfig(second);
    EXPECT_EQ(configs(),
              (std::vector<const tessary::ILoggerOutputConfig*>{keeper.get(), builtIn.get()}));
    EXPECT_EQ(logger.DefaultOutputConfiguration().config, builtIn);
    Log().Clear();
    // Shows that the returned entry really writes, not just that it is listed.
    Log::Error("back");
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "back"));

    Log::RemoveConfig(second);  // not active: nothing happens
    EXPECT_EQ(configs().size(), 2u);
}

TEST_F(LogFilterTest, AddingTheSameConfigurationTwiceWarnsAndKeepsOneEntry) {
    auto config = std::make_shared<TestOutputConfig>();
    config->disableBuiltIn = false;
    Log::AddConfig(config);
    Log::AddConfig(config);
    // Two entries are the built-in configuration and one copy of the added one; a second copy
    // would make three.
    EXPECT_EQ(Log::Instance().OutputConfigurations().size(), 2u);
    EXPECT_EQ(Log().Count(engine::LogLevel::Warning), 1u);
    EXPECT_TRUE(LogHas(engine::LogLevel::Warning, "You are trying to load already loaded config."));
}

TEST_F(LogFilterTest, DuplicateCategoriesWarnOnceListingEachNameOnceAndKeepTheFirstRule) {
    auto config = std::make_shared<TestOutputConfig>();
    config->disableBuiltIn = false;
    // A.B appears three times and Z twice, yet the warning names each once. The severities differ
    // within each name, so the rule that survives can be recognised.
    config->categories = std::vector<CategoryConfig>{
        Rule("A.B", Severity::Error), Rule("A", Severity::All), Rule("A.B", Severity::All),
        Rule("A.B", Severity::Info),  Rule("Z", Severity::All), Rule("Z", Severity::Error)};
    Log::AddConfig(config);

    ASSERT_EQ(Log().Count(engine::LogLevel::Warning), 1u);
    EXPECT_EQ(Log().Entries().back().message,
              "Output config 'logtest.TestOutputConfig' contains duplicate categories:\nA.B\nZ\n"
              "First found category will be used and duplicates will be removed. Remove duplicates "
              "from config to get rid of this warning.");
    // The added configuration comes after the built-in one, which stays active here, so it is the
    // last entry.
    const auto active = Log::Instance().OutputConfigurations().back();
    // Six configured rules shrink to three, one for each distinct name.
    ASSERT_EQ(active.sortedCategories.size(), 3u);
    EXPECT_EQ(active.sortedCategories[0], Rule("A.B", Severity::Error));  // deepest first
    EXPECT_EQ(active.sortedCategories[1], Rule("A", Severity::All));      // stable among equals
    EXPECT_EQ(active.sortedCategories[2], Rule("Z", Severity::All));
}

TEST_F(LogFilterTest, OutputsOfOneTypeAreSharedAndEachAcceptingOutputWritesOnce) {
    auto a = std::make_shared<TestOutputConfig>();
    auto b = std::make_shared<TestOutputConfig>();
    b->typeFilter = Severity::Error;
    Log::AddConfig(a);
    Log::AddConfig(b);
    const auto active = Log::Instance().OutputConfigurations();
    ASSERT_EQ(active.size(), 2u);
    // Both configurations name the same output type and so point to one output object, but each
    // still decides and writes for itself.
    EXPECT_EQ(active[0].output, active[1].output);

    // The warning passes only the filter of a, while the error passes both: one record plus two
    // makes three.
    Log::Warning("w");
    Log::Error("e");
    const auto written = RecordingOutput::Take();
    ASSERT_EQ(written.size(), 3u);  // the warning once, the error through both configurations
    EXPECT_EQ(written[0].message, "w");
    EXPECT_EQ(written[1].message, "e");
    EXPECT_EQ(written[2].message, "e");
}

TEST_F(LogFilterTest, UnknownOutputTypeFallsBackToTheEngineLogWithAWarning) {
    auto config = std::make_shared<TestOutputConfig>();
    config->outputType = "Nowhere.NoSuchOutput";
    Log::AddConfig(config);
    EXPECT_TRUE(
        LogHas(engine::LogLevel::Warning, "Unknown logger output type 'Nowhere.NoSuchOutput'"));
    Log().Clear();
    Log::Info("still logged");
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "still logged"));
    // The entry reports the type actually in use, not the one the configuration asked for.
    EXPECT_EQ(Log::Instance().DefaultOutputConfiguration().outputProviderType,
              tessary::EngineLogOutput::FullName);
}

TEST_F(LogFilterTest, CanDisplayLogAnswersForTheDefaultConfigurationOrAnyActiveOne) {
    EXPECT_TRUE(Log::CanDisplayLog(Severity::Info));
    auto config = std::make_shared<TestOutputConfig>();
    config->typeFilter = Severity::Error;
    // Matches categories at or below A, and asks for severity Error with a priority of at least 3.
    config->categories = std::vector<CategoryConfig>{Rule("A", Severity::Error, 3)};
    Log::AddConfig(config);
    // Needed for the refusals that rest on the rule: with derivation off, rules hide nothing.
    Log::SetAutogenerateCategories(true);
    const CallSite inA("void A::Q::Run()", "Q.cpp");
    // Stopped by the type filter, before the rule matters. The next two calls pass that filter and
    // differ only in priority: 2 is under the rule's minimum, 3 meets it.
    EXPECT_FALSE(Log::CanDisplayLog(Severity::Warning, inA));
    EXPECT_FALSE(Log::CanDisplayLog(2, Severity::Error, inA));
    EXPECT_TRUE(Log::CanDisplayLog(3, Severity::Error, inA));

    TestOutputConfig inactive;
    inactive.typeFilter = Severity::None;
    EXPECT_TRUE(Log::CanDisplayLog(inactive, Severity::Info));  // not active: true

    // Categories given by the caller are used as they are; absent ones are derived and handed back.
    tessary::Logger::Categories given = std::vector<std::string>{"B"};
    // B matches no rule, so the message is shown. Had the categories been derived from the site,
    // the rule on A would have refused priority 0.
    EXPECT_TRUE(Log::Instance().CanDisplayLog(0, Severity::Error, given, inA));
    tessary::Logger::Categories derived;
    // Left unset, the argument is filled from the site even though the answer is false, so a
    // caller can pass the list on without deriving it again.
    EXPECT_FALSE(Log::Instance().CanDisplayLog(0, Severity::Error, derived, inA));
    EXPECT_EQ(derived, (std::vector<std::string>{"A", "A.Q", "A.Q.Run"}));
}

}  // namespace
