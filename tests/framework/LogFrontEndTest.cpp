// The front end's forms, the built-in outputs, the stored-settings loader and the registries.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <semaphore>
#include <thread>

#include "framework/logging/ConsoleOutput.h"
#include "framework/logging/EngineLogOutput.h"
#include "framework/logging/Log.h"
#include "framework/logging/LoggerConfig.h"
#include "framework/logging/LoggerConfiguratorOutputLoader.h"
#include "framework/logging/LoggerOutputInitializer.h"
#include "framework/logging/LoggerOutputRegistry.h"
#include "framework/util/Application.h"
#include "framework/util/ReflectionUtility.h"
#include "tests/framework/LogTestOutputs.h"
#include "tests/support/EngineFixture.h"

namespace {

using logtest::RecordingOutput;
using logtest::Rule;
using logtest::TestOutputConfig;
using tessary::Log;
using tessary::LoggerConfig;
using tessary::LoggerConfiguratorOutputLoader;
using tessary::Severity;

// Counts which of the engine-log output's two forms is used.
class CountingEngineOutput : public tessary::EngineLogOutput {
  public:
    static constexpr const char* FullName = "logtest.CountingEngineOutput";
    // The counters are static because the registry's factory makes the instance and the test never
    // holds it.
    static inline int contextFree = 0;
    static inline int withContext = 0;
    using EngineLogOutput::Log;
    void Log(std::string_view message, tessary::Priority priority, Severity severity,
             const engine::GameObject* context) override {
        // Counts first and then hands on to the base, which may come back through the override
        // below when the context is null.
        ++withContext;
        EngineLogOutput::Log(message, priority, severity, context);
    }
    void Log(std::string_view message, tessary::Priority priority, Severity severity) override {
        ++contextFree;
        EngineLogOutput::Log(message, priority, severity);
    }
};

class LogFrontEndTest : public testing_support::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        RecordingOutput::Register();
        (void)RecordingOutput::Take();
        // The flag is process-wide and one test below turns it on, so each test starts from the
        // release settings.
        tessary::Application::SetIsDevelopmentBuild(false);
    }
};

TEST_F(LogFrontEndTest, EngineLogOutputWritesEachSeverityAndTheContextObject) {
    auto& crate = E().CreateObject("Crate");
    Log::Info("i");
    Log::Warning("w", &crate);
    // The Format forms take the context before the format, since the arguments follow it; the
    // plain forms take it after the message.
    Log::ErrorFormat(&crate, "e{0}", 1);
    Log::Instance().Log("none", 0, static_cast<Severity>(8));  // not a message severity
    const auto entries = Log().Entries();
    // Four calls, three entries: the one with the unknown severity is dropped. The assertion also
    // guards the indexing below.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].level, engine::LogLevel::Info);
    EXPECT_EQ(entries[0].context, "");
    EXPECT_EQ(entries[1].level, engine::LogLevel::Warning);
    EXPECT_EQ(entries[1].context, "Crate");
    EXPECT_EQ(entries[2].level, engine::LogLevel::Error);
    EXPECT_EQ(entries[2].message, "e1");
    EXPECT_EQ(entries[2].context, "Crate");
}

TEST_F(LogFrontEndTest, AnAbsentContextIsWrittenOnceThroughTheContextFreeForm) {
    tessary::LoggerOutputRegistry::RegisterOutput(
        CountingEngineOutput::FullName, "framework_tests",
        [] { return std::make_shared<CountingEngineOutput>(); });
    // Reset because the counters keep their values if the test is repeated in one process.
    CountingEngineOutput::contextFree = CountingEngineOutput::withContext = 0;
    auto config = std::make_shared<TestOutputConfig>();
    config->outputType = CountingEngineOutput::FullName;
    Log::AddConfig(config);
    // A typed null pointer selects the overload with a context, which is the path under test.
    const engine::GameObject* absent = nullptr;
    Log::Warning("nobody", absent);
    EXPECT_EQ(CountingEngineOutput::withContext, 1);
    // The context form was called once and passed the message on to the context-free form. Had it
    // also written the message itself, the engine log would hold 2 warnings.
    EXPECT_EQ(CountingEngineOutput::contextFree, 1);
    EXPECT_EQ(Log().Count(engine::LogLevel::Warning), 1u);
}

TEST_F(LogFrontEndTest, PriorityAndContextReachTheOutputs) {
    auto config = std::make_shared<TestOutputConfig>();
    Log::AddConfig(config);
    auto& crate = E().CreateObject("Crate");
    Log::Info("a", 9u);
    Log::Error("b", 2u, &crate);
    // Priority comes first here, then the context, then the format; the plain forms above use
    // message, priority, context.
    Log::WarningFormat(4u, &crate, "{0}-{1}", "c", 3);
    // LogEvents is a second way in and has to reach the same outputs.
    tessary::LogEvents::Warning("d");
    const auto written = RecordingOutput::Take();
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[0].priority, 9u);
    // withContext tells which overload the output received, so a message logged without an object
    // must arrive through the context-free one.
    EXPECT_FALSE(written[0].withContext);
    EXPECT_EQ(written[1].priority, 2u);
    EXPECT_TRUE(written[1].withContext);
    EXPECT_EQ(written[2].message, "c-3");
    EXPECT_EQ(written[2].priority, 4u);
    EXPECT_TRUE(written[2].withContext);
    EXPECT_EQ(written[3].message, "d");
    EXPECT_EQ(written[3].severity, Severity::Warning);
}

TEST_F(LogFrontEndTest, ConsoleOutputWritesOneLinePerMessage) {
    testing::internal::CaptureStdout();
    // Used directly, without a logger or configuration, so the captured text comes from this
    // output alone.
    tessary::ConsoleOutput console;
    console.Log("first", 0, Severity::Info);
    console.Log("second", 0, Severity::Error, nullptr);
    // Severity None writes nothing, not even an empty line.
    console.Log("skipped", 0, Severity::None);
    // Text still buffered in stdout has to reach the capture before it is read.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "first\nsecond\n");
}

TEST_F(LogFrontEndTest, EachEngineStartsWithAFreshLogger) {
    // Starting the engine does not create the logger; the AddConfig call below is its first use
    // and does.
    EXPECT_FALSE(Log::IsCreated());
    auto config = std::make_shared<TestOutputConfig>();
    Log::AddConfig(config);
    EXPECT_TRUE(Log::IsCreated());
    EXPECT_FALSE(Log::IsConstructing());
    // The configuration is left in place on purpose, to show that it does not survive the restart.
    Restart();
    EXPECT_FALSE(Log::IsCreated());
    Log::Info("fresh");
    // One configuration means just the built-in one, so the message reaches the engine log again.
    EXPECT_EQ(Log::Instance().OutputConfigurations().size(), 1u);
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "fresh"));
}

TEST(LoggerConfigTest, DefaultsAndCategoryOrder) {
    LoggerConfig config;
    EXPECT_EQ(config.releaseBuildFilterSettings.typeFilter, Severity::Warning | Severity::Error);
    EXPECT_EQ(config.devBuildFilterSettings.typeFilter, tessary::DefaultSeverityFilter);
    EXPECT_EQ(config.editorFilterSettings.outputType, tessary::EngineLogOutput::FullName);
    EXPECT_TRUE(config.devBuildFilterSettings.autogenerateCategories);
    EXPECT_EQ(config.predefinedCategories.name, "Predefined Categories");
    EXPECT_TRUE(config.predefinedCategories.disableCategoriesChanges);
    EXPECT_EQ(tessary::CategoryGroup().name, "New Group");
    EXPECT_FALSE(tessary::CategoryGroup().disableNameChanges);

    // Each source gets rules with distinct names, so the order of the merged list can be read off
    // directly.
    config.predefinedCategories.categories = {Rule("P", Severity::All)};
    config.customCategories = {Rule("C", Severity::All)};
    config.groupedCategories = {tessary::CategoryGroup("g1"), tessary::CategoryGroup("g2")};
    config.groupedCategories[0].categories = {Rule("G1", Severity::All)};
    config.groupedCategories[1].categories = {Rule("G2a", Severity::All),
                                              Rule("G2b", Severity::All)};
    std::vector<std::string> names;
    for (const auto& rule : config.AllCategories()) names.push_back(rule.category);
    // Predefined rules come first, then custom ones, then the groups in their own order, with the
    // rules inside a group kept in sequence.
    EXPECT_EQ(names, (std::vector<std::string>{"P", "C", "G1", "G2a", "G2b"}));

    // The flags stand for info, warning and error in that order, so true, false, true gives Info
    // and Error. The braced form follows the same order.
    EXPECT_EQ(tessary::CategoryConfig::EvaluateSeverityFilter(true, false, true),
              Severity::Info | Severity::Error);
    EXPECT_EQ(tessary::CategoryConfig::EvaluateSeverityFilter({false, true, false}),
              Severity::Warning);
}

TEST_F(LogFrontEndTest, StoredSettingsReplaceTheBuiltInOutputAndFollowUpdates) {
    LoggerConfig stored;  // release: warnings and errors
    // Just the release settings are redirected to the recorder, which is enough because the
    // fixture turns the development flag off.
    stored.releaseBuildFilterSettings.outputType = RecordingOutput::FullName;
    stored.customCategories = {Rule("A", Severity::Error)};
    Log::Info("before");  // the logger exists before the store registers its provider
    ASSERT_EQ(Log().Count(engine::LogLevel::Info), 1u);
    EXPECT_FALSE(Log::AutogenerateCategories());  // a loader exists but loaded nothing

    // An existing logger takes up the settings as soon as the provider is set; no message has to
    // be logged in between.
    LoggerConfiguratorOutputLoader::SetProvider(
        [&stored] { return std::optional<LoggerConfig>(stored); });
    auto* loader = LoggerConfiguratorOutputLoader::Active();
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(loader->CurrentConfig(), nullptr);
    // The logger holds the loader's own configuration object, not a copy, which is what lets an
    // update reach it later.
    EXPECT_EQ(Log::Instance().DefaultOutputConfiguration().config, loader->CurrentConfig());
    EXPECT_EQ(Log::Instance().OutputConfigurations().size(), 1u);  // built-in output gone
    EXPECT_TRUE(Log::AutogenerateCategories());

    // A hand-made call site whose function text yields the category A, so the rule can be tested
    // without a real class of that name.
    const tessary::CallSite inA("void A::Q::Run()", "Q.cpp");
    Log::Info("info hidden in release");
    // A warning passes the release type filter, but the rule for A lets through errors alone, so
    // it is dropped.
    Log::Warning("warning hidden by the A rule", inA);
    Log::Warning("warning shown");
    auto written = RecordingOutput::Take();
    // The info fails the type filter and the first warning fails the rule, which leaves the last
    // warning.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].message, "warning shown");

    // An external update of the node: same configuration object, new values, re-sorted rules.
    const auto* before = loader->CurrentConfig().get();
    stored.releaseBuildFilterSettings.typeFilter = tessary::DefaultSeverityFilter;
    stored.releaseBuildFilterSettings.autogenerateCategories = false;
    // Hands the edited values over explicitly; the stored node has changed, and this call is how
    // the loader is told.
    LoggerConfiguratorOutputLoader::ConfigUpdated(stored);
    EXPECT_EQ(loader->CurrentConfig().get(), before);
    EXPECT_EQ(Log::Instance().OutputConfigurations().size(), 1u);
    EXPECT_FALSE(Log::AutogenerateCategories());
    Log::Info("info shown");
    // The same call site was rejected above. With generation off the rule no longer applies, so
    // the warning passes on its severity.
    Log::Warning("rule off with autogenerate off", inA);
    written = RecordingOutput::Take();
    ASSERT_EQ(written.size(), 2u);

    // The store no longer has the node: the built-in output comes back.
    LoggerConfiguratorOutputLoader::SetProvider([] { return std::optional<LoggerConfig>(); });
    EXPECT_EQ(Log::Instance().DefaultOutputConfiguration().config,
              Log::Instance().BuiltInOutputConfiguration().config);
    // The warnings logged by this test went to the recorder, so a warning in the engine log could
    // come just from switching configurations.
    EXPECT_EQ(Log().Count(engine::LogLevel::Warning), 0u);  // no warnings about the changes
}

TEST_F(LogFrontEndTest, DevelopmentAndEditorBuildsUseTheirOwnSettings) {
    LoggerConfig stored;
    stored.releaseBuildFilterSettings.outputType = RecordingOutput::FullName;
    stored.devBuildFilterSettings.outputType = RecordingOutput::FullName;
    stored.devBuildFilterSettings.typeFilter = Severity::Error;
    // The object looks at the build flag when asked, not when constructed: flipping the flag below
    // changes its answer from warnings and errors to errors alone.
    tessary::LoggerConfigOutput output(stored);
    EXPECT_EQ(output.TypeFilter(), Severity::Warning | Severity::Error);
    EXPECT_TRUE(output.DisableBuiltInOutput());
    tessary::Application::SetIsDevelopmentBuild(true);
    EXPECT_EQ(output.TypeFilter(), Severity::Error);

    // Inside the editor the stored node is not loaded.
    E().App().SetPlatform(engine::RuntimePlatform::Editor);
    LoggerConfiguratorOutputLoader::SetProvider(
        [&stored] { return std::optional<LoggerConfig>(stored); });
    Log::Info("editor");
    EXPECT_EQ(Log::Instance().DefaultOutputConfiguration().config,
              Log::Instance().BuiltInOutputConfiguration().config);
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "editor"));
}

// A loader registered for one test.
class ScriptedLoader : public tessary::ILoggerOutputConfigLoader {
  public:
    // Static because the registry creates the loader itself; a test sets the answer in advance. A
    // null pointer means that nothing was loaded.
    static inline std::shared_ptr<TestOutputConfig> next;
    static inline bool autogenerate = false;
    [[nodiscard]] bool AutogenerateCategories() const override { return autogenerate; }
    [[nodiscard]] ConfigPtr Load() override { return next; }
};

TEST_F(LogFrontEndTest, RegisteredLoadersAddTheirConfigurationsWhenTheLoggerStarts) {
    // Everything is prepared before the first message, since that message creates the logger and
    // the loaders run at that moment.
    ScriptedLoader::next = std::make_shared<TestOutputConfig>();
    ScriptedLoader::autogenerate = true;
    tessary::LoggerOutputRegistry::RegisterLoader(
        "logtest.ScriptedLoader", [] { return std::make_unique<ScriptedLoader>(); });
    // Read while the loader is still registered; the names are compared after it has been removed.
    const auto names = tessary::LoggerOutputRegistry::LoaderNames();
    Log::Warning("first message");
    // Removed before the first check so that a failure cannot leave it registered for later tests.
    // The running logger keeps its own loader instance, which is used below.
    tessary::LoggerOutputRegistry::UnregisterLoader("logtest.ScriptedLoader");

    // The loader for stored settings comes first and a newly registered one goes to the end.
    EXPECT_EQ(names.front(), LoggerConfiguratorOutputLoader::FullName);
    EXPECT_EQ(names.back(), "logtest.ScriptedLoader");
    EXPECT_TRUE(Log::AutogenerateCategories());  // OR over the loaders that loaded something
    EXPECT_EQ(Log::Instance().DefaultOutputConfiguration().config, ScriptedLoader::next);
    // The message that created the logger is itself delivered to the loaded configuration, so
    // loading finishes before delivery.
    EXPECT_EQ(RecordingOutput::Take().size(), 1u);

    // A change reported by a loader replaces its configuration.
    auto& initializer = *Log::Instance().Initializer();
    auto replacement = std::make_shared<TestOutputConfig>();
    // With this false the built-in output may run beside the replacement, hence two active
    // configurations below.
    replacement->disableBuiltIn = false;
    auto& scripted = *initializer.Loaders().back();
    // Changed before the event is raised, because the handler works out the combined setting again
    // from the loaders.
    ScriptedLoader::autogenerate = false;
    // The new configuration comes first and the one it replaces second.
    scripted.LoggerOutputConfigChangedFrom.Raise(replacement, ScriptedLoader::next);
    const auto active = Log::Instance().OutputConfigurations();
    ASSERT_EQ(active.size(), 2u);
    // The built-in configuration returns to the front of the list, ahead of the loader's.
    EXPECT_EQ(active[0].config, Log::Instance().BuiltInOutputConfiguration().config);
    EXPECT_EQ(active[1].config, replacement);
    EXPECT_FALSE(Log::AutogenerateCategories());
    // The static pointer would otherwise keep this test's configuration alive after the test.
    ScriptedLoader::next.reset();
}

TEST(LoggerOutputInitializerTest, WithoutLoadersCategoriesAreGenerated) {
    engine::EngineOptions options;
    options.echoLogToStderr = false;
    // Declared before the engine so that it is destroyed after it; the engine's data path points
    // into this directory.
    testing_support::TempDir dir;
    options.persistentDataPath = dir.Path();
    engine::Engine e(options);
    // A separate logger, not the shared instance, so no registered loader takes part.
    tessary::Logger logger;
    tessary::LoggerOutputInitializer initializer(logger);
    // Switched off first, so that the true value checked below can come just from LoadConfigs.
    logger.SetAutogenerateCategories(false);
    // An empty loader list turns generation on, whereas a loader that exists but loads nothing
    // leaves it off, as the stored-settings test shows.
    initializer.LoadConfigs({});
    EXPECT_TRUE(logger.AutogenerateCategories());
}

TEST_F(LogFrontEndTest, OutputTypesResolveByFullNameModuleAndFormerNames) {
    using tessary::LoggerOutputRegistry;
    // Type names are process-wide: a fresh former name for each run of this test.
    static int run = 0;
    const std::string former = "Old.Logging.RecorderOutput" + std::to_string(++run);
    EXPECT_EQ(LoggerOutputRegistry::ResolveOutputType("tessary.ConsoleOutput"),
              "tessary.ConsoleOutput");
    // Version, culture and key token are ignored; the type name and the module decide.
    EXPECT_EQ(LoggerOutputRegistry::ResolveOutputType(
                  "tessary.ConsoleOutput, tessary_framework, Version=1.0.0.0, Culture=neutral, "
                  "PublicKeyToken=null"),
              "tessary.ConsoleOutput");
    // The type name is right, but a module that does not match makes the lookup fail instead of
    // falling back to the name.
    EXPECT_EQ(LoggerOutputRegistry::ResolveOutputType("tessary.ConsoleOutput, OtherModule"),
              std::nullopt);
    // Checked before the mapping is added, to show that the mapping is what makes the name
    // resolve.
    EXPECT_EQ(LoggerOutputRegistry::ResolveOutputType(former), std::nullopt);
    tessary::ReflectionUtility::AddFormerTypeName(RecordingOutput::FullName,
                                                  former + ", OldModule");
    EXPECT_EQ(LoggerOutputRegistry::ResolveOutputType(former + ", OldModule"),
              RecordingOutput::FullName);

    // A configuration naming the former type writes to the current one.
    auto config = std::make_shared<TestOutputConfig>();
    // Here the former name is given without its module, which resolves too.
    config->outputType = former;
    Log::AddConfig(config);
    Log::Info("through the former name");
    EXPECT_EQ(RecordingOutput::Take().size(), 1u);
    // An output type that cannot be resolved causes a warning, so zero warnings confirms the
    // lookup.
    EXPECT_EQ(Log().Count(engine::LogLevel::Warning), 0u);
}

TEST_F(LogFrontEndTest, OutputTypesFollowTheClassNameRulesForArrayAndGenericForms) {
    using tessary::LoggerOutputRegistry;
    // The `1 gives the number of type arguments, and the double brackets hold the argument with
    // its own module. The module of the outer type is not part of this string.
    constexpr const char* Generic = "logtest.Wrapped`1[[logtest.Payload, logtest_module]]";
    // The argument has to be a known type as well: the row with logtest.Unknown fails although its
    // outer name is registered.
    tessary::ReflectionUtility::RegisterType("logtest.Payload", "logtest_module");
    tessary::ReflectionUtility::AddFormerTypeName("logtest.Payload", "logtest.OldPayload");
    LoggerOutputRegistry::RegisterOutput(Generic, "logtest_module",
                                         [] { return std::make_shared<RecordingOutput>(); });
    struct Case {
        const char* configured;
        const char* resolved;  // null: no output type
    };
    // The first row is Generic with the outer module appended. The third is Generic as it stands,
    // which is refused for lack of that module even though this exact text is the registered name.
    const Case cases[] = {
        {"logtest.Wrapped`1[[logtest.Payload, logtest_module]], logtest_module", Generic},
        // A former name of the argument maps to the current one.
        {"logtest.Wrapped`1[[logtest.OldPayload, old_module, Version=1.0.0.0]], logtest_module",
         Generic},
        // A generic name must name its module.
        {Generic, nullptr},
        {"logtest.Wrapped`1[[logtest.Unknown, logtest_module]], logtest_module", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        const auto resolved = LoggerOutputRegistry::ResolveOutputType(c.configured);
        // Compares presence first, so a row that should fail but resolves is caught too; the value
        // is compared just when there is one.
        ASSERT_EQ(resolved.has_value(), c.resolved != nullptr);
        if (resolved) {
            EXPECT_EQ(*resolved, c.resolved);
        }
    }

    // A configuration naming the generic output by its argument's former name writes to it; one
    // that names no module gets the engine log output, with the warning, and nothing is raised.
    auto former = std::make_shared<TestOutputConfig>();
    former->outputType = cases[1].configured;
    Log::AddConfig(former);
    Log::Info("through the former argument name");
    EXPECT_EQ(RecordingOutput::Take().size(), 1u);
    // Taken out so that the remaining checks concern the configuration without a module.
    Log::RemoveConfig(former);
    auto noModule = std::make_shared<TestOutputConfig>();
    noModule->outputType = Generic;
    EXPECT_NO_THROW(Log::AddConfig(noModule));
    // No message was logged after AddConfig, so the output type is resolved, and the warning
    // written, while the configuration is being added.
    EXPECT_TRUE(LogHas(engine::LogLevel::Warning,
                       std::string("Unknown logger output type '") + Generic + "'"));
}

TEST_F(LogFrontEndTest, ReplacedConfigurationListsAreReleased) {
    std::weak_ptr<TestOutputConfig> first;
    for (int i = 0; i < 50; ++i) {
        auto config = std::make_shared<TestOutputConfig>();
        // A weak pointer to the first round's configuration, the one most old lists could have
        // kept.
        if (i == 0) first = config;
        Log::AddConfig(config);
        // Makes the logger read the current list between two changes, so lists that have been used
        // are covered as well.
        Log::Info("between changes");
        Log::RemoveConfig(config);
    }
    EXPECT_TRUE(first.expired()) << "a removed configuration is kept by an old list";
    // Fifty rounds of adding and removing replace the list a hundred times, and still just the
    // current one is kept.
    EXPECT_EQ(Log::Instance().RetainedSnapshotCount(), 1u);
}

// Blocks inside each call until released, so that a call keeps running while lists change.
class BlockingOutput : public tessary::ILoggerOutput {
  public:
    static constexpr const char* FullName = "logtest.BlockingOutput";
    // Both semaphores start at 0 and are static because the registry makes the instance. One tells
    // the test that a call is inside the output, the other lets that call go on. They are binary,
    // so the test sends a single message through.
    static inline std::binary_semaphore entered{0};
    static inline std::binary_semaphore release{0};
    void Log(std::string_view, tessary::Priority, tessary::Severity,
             const engine::GameObject*) override {
        Block();
    }
    void Log(std::string_view, tessary::Priority, tessary::Severity) override { Block(); }

  private:
    static void Block() {
        // Announces before waiting. In the opposite order the call and the test would each wait
        // for the other.
        entered.release();
        release.acquire();
    }
};

TEST_F(LogFrontEndTest, AListInUseOutlivesItsReplacementOnlyUntilTheCallEnds) {
    tessary::LoggerOutputRegistry::RegisterOutput(BlockingOutput::FullName, "framework_tests", [] {
        return std::make_shared<BlockingOutput>();
    });
    auto blocking = std::make_shared<TestOutputConfig>();
    blocking->outputType = BlockingOutput::FullName;
    const std::weak_ptr<TestOutputConfig> held = blocking;
    Log::AddConfig(blocking);
    std::thread writer([] { Log::Info("held while the lists change"); });
    // From here on the writer is inside the output and so is still using the list that contains
    // the blocking configuration.
    BlockingOutput::entered.acquire();

    Log::RemoveConfig(blocking);
    // With the local pointer gone, an old list is what can still keep the configuration alive.
    blocking.reset();
    // Unrelated changes in between: the lists they replace are freed even though an older one is
    // still in use.
    for (int i = 0; i < 20; ++i) {
        auto other = std::make_shared<TestOutputConfig>();
        Log::AddConfig(other);
        Log::RemoveConfig(other);
    }
    // The checks up to the join do not end the test on failure, because leaving with a joinable
    // thread would terminate the process.
    EXPECT_FALSE(held.expired()) << "the running call's list was freed under it";
    EXPECT_EQ(Log::Instance().RetainedSnapshotCount(), 2u) << "the current list and the held one";

    // Has to come before the join, as the writer cannot finish until it is released.
    BlockingOutput::release.release();
    writer.join();
    // The end of the call alone frees nothing; the old list goes at the next change. Negating the
    // current value makes sure there is one.
    Log::SetAutogenerateCategories(!Log::AutogenerateCategories());  // the next change
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(Log::Instance().RetainedSnapshotCount(), 1u);
}

TEST_F(LogFrontEndTest, LoggingFromThreadsWhileConfigurationsChange) {
    auto config = std::make_shared<TestOutputConfig>();
    // With a rule present and generation on, the threads work through category matching while the
    // lists are replaced.
    config->categories = std::vector<tessary::CategoryConfig>{Rule("logtest", Severity::Error)};
    Log::AddConfig(config);
    Log::SetAutogenerateCategories(true);
    std::atomic<bool> stop{false};
    // Counts finished rounds over the four threads together, so the test can wait for progress
    // instead of for a fixed time.
    std::atomic<int> rounds{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&stop, &rounds, t] {
            while (!stop.load()) {
                Log::InfoFormat("thread {0}", t);
                Log::Error("error");
                rounds.fetch_add(1);
            }
        });
    // Waits for further rounds counted from now: called at 250 with 100, it returns once the total
    // reaches 350.
    const auto waitForRounds = [&rounds](int count) {
        const int target = rounds.load() + count;
        while (rounds.load() < target) std::this_thread::yield();
    };
    // Makes sure that messages are already flowing before the first change.
    waitForRounds(100);
    for (int i = 0; i < 200; ++i) {
        auto extra = std::make_shared<TestOutputConfig>();
        extra->typeFilter = Severity::Error;
        Log::AddConfig(extra);
        // Alternates between on and off, so the setting changes while a second configuration is
        // present.
        Log::SetAutogenerateCategories(i % 2 == 0);
        Log::RemoveConfig(extra);
    }
    // Shows that the threads still make progress after the last change.
    waitForRounds(100);
    stop = true;
    // Joined before the locals they refer to go out of scope and before the record is read.
    for (auto& thread : threads) thread.join();
    const auto written = RecordingOutput::Take();
    EXPECT_FALSE(written.empty());
    // The order between threads is not fixed, so just the content is checked: each text is a
    // complete "error" or begins with "thread ".
    for (const auto& w : written)
        EXPECT_TRUE(w.message == "error" || w.message.rfind("thread ", 0) == 0);
}

}  // namespace
