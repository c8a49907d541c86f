// The registry's start-up and teardown: refused second starts, asynchronous services finishing on
// later frames, failures that do and do not fail the start-up, configured classes, the
// remote-configuration handler, teardown in reverse order and its refusals, and the registry's
// hooks into other services.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "framework/config/ConfigTools.h"
#include "framework/services/CoreServiceInterfaces.h"
#include "framework/services/Exceptions.h"
#include "framework/services/RemoteConfigHandler.h"
#include "framework/services/StartupTimeline.h"
#include "framework/services/TypeNameResolver.h"
#include "tests/framework/CoreTestServices.h"

namespace {

using namespace core_test;
using tessary::Core;
using Level = engine::LogLevel;

// Three core services, each after the one before.
ServiceTable Chain(
    std::function<ServiceDeclaration()> first = [] { return Service<0>(); },
    std::function<ServiceDeclaration()> second = [] { return Service<1>(); }) {
    // Each class requires the interface before it, so start-up runs 0, 1, 2 and teardown runs 2,
    // 1, 0. The two parameters let a test put an asynchronous class in the first or second place
    // without changing that order.
    return ServiceTable("tests")
        .Add(CoreFace<0>())
        .Add(CoreFace<1>())
        .Add(CoreFace<2>())
        .Add(first().RequiredServices<>())
        .Add(second().RequiredServices<ITest<0>>())
        .Add(Service<2>().RequiredServices<ITest<1>>());
}

using CoreLifecycleTest = CoreFixture;

TEST_F(CoreLifecycleTest, SecondInitializeIsRefusedWhileStartingAndOnceStarted) {
    struct Case {
        // Service 0 needs two frames. After 0 frames the registry is still starting, and after 3
        // it has finished, which gives the two different refusals.
        int framesBeforeSecondCall;
        const char* warning;
    };
    const Case cases[] = {
        {0,
         "Core is in process of initialization. Cannot Initialize it again until current "
         "initialization process fails or until it's deinitialized."},
        {3, "Core is already initialized. Cannot initialize it again until it's deinitialized."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        Restart();
        TheJournal() = Journal{};
        // The first value is the result the service reports and the second the number of frames
        // until it does. The teardown tests add a third, the number of frames it takes to stop.
        TheJournal().behaviour[ClassName(0)] = {true, 2};
        Use(Chain([] { return Service<0, 0, AsyncTest>(); }));
        callbacks = 0;
        Start();
        Frames(c.framesBeforeSecondCall);
        bool secondCalledBack = false;
        Core::Initialize([&](bool) { secondCalledBack = true; });
        EXPECT_TRUE(LogHas(Level::Warning, c.warning));
        Frames(3);
        EXPECT_TRUE(Core::IsInitialized());
        EXPECT_EQ(callbacks, 1);
        // A refused call drops its callback. Running it would tell the second caller about a
        // start-up it did not begin.
        EXPECT_FALSE(secondCalledBack);
        EXPECT_EQ(TheJournal().Inits(),
                  (std::vector<std::string>{ClassName(0), ClassName(1), ClassName(2)}));
    }
}

// The frames add up as follows. Service 0 reports on frame 2 and service 1 starts within that same
// frame; service 1 reports three frames later, on frame 5. Service 2 is synchronous, so it starts
// and the whole start-up ends in that frame too.
TEST_F(CoreLifecycleTest, AsynchronousServicesFinishOnLaterFramesOneAtATime) {
    TheJournal().behaviour[ClassName(0)] = {true, 2};
    TheJournal().behaviour[ClassName(1)] = {true, 3};
    Use(Chain([] { return Service<0, 0, AsyncTest>(); },
              [] { return Service<1, 0, AsyncTest>(); }));
    int succeeded = 0;
    Core::InitializationSucceeded().Add([&] { ++succeeded; });
    Start();
    EXPECT_TRUE(Core::IsInitializing());
    EXPECT_EQ(TheJournal().Inits(), std::vector<std::string>{ClassName(0)});
    Frames(1);
    EXPECT_EQ(TheJournal().Inits(), std::vector<std::string>{ClassName(0)});
    Frames(1);
    EXPECT_EQ(TheJournal().Inits(), (std::vector<std::string>{ClassName(0), ClassName(1)}));
    Frames(2);
    // Four frames have passed and service 1 needs one more, so neither the callback nor the
    // initialized state may show yet.
    EXPECT_EQ(callbacks, 0);
    EXPECT_FALSE(Core::IsInitialized());
    Frames(1);
    EXPECT_EQ(TheJournal().Inits(),
              (std::vector<std::string>{ClassName(0), ClassName(1), ClassName(2)}));
    EXPECT_EQ(result, std::optional<bool>(true));
    EXPECT_EQ(succeeded, 1);
    EXPECT_TRUE(Core::IsInitialized());
    EXPECT_FALSE(Core::IsInitializing());

    // The order matters as much as the text: a service is announced only after the one before it
    // has reported, so the lines of two services do not mix.
    const std::vector<std::string> expected = {
        "Will initialize service asynchronously: ITest0",
        "Initialize service of type 'tests.Service0'",
        "Will initialize service asynchronously: ITest1",
        "Initialize service of type 'tests.Service1'",
        "Will initialize service synchronously: ITest2",
        "Initialize service of type 'tests.Service2'",
        "'Core' initialization finished with success.",
    };
    std::vector<std::string> lines;
    // Keeps only the lines that begin with one of three prefixes, so other Info messages do not
    // affect the comparison. rfind with position 0 tests for a prefix.
    for (const std::string& line : Lines(Level::Info))
        if (line.rfind("Will", 0) == 0 || line.rfind("Initialize", 0) == 0 ||
            line.rfind("'Core'", 0) == 0)
            lines.push_back(line);
    EXPECT_EQ(lines, expected);
}

// The start-up timeline holds each service from its Initialize() call to its result: an
// asynchronous one stays open across the frames it takes, the next opens only after it.
TEST_F(CoreLifecycleTest, TheStartupTimelineHoldsEachServiceFromItsCallToItsResult) {
    using tessary::StartupTimeline;
    using Kind = tessary::TimelineEntry::Kind;
    TheJournal().behaviour[ClassName(0)] = {true, 2};
    Use(Chain([] { return Service<0, 0, AsyncTest>(); }));
    // The timeline is opened before Start() so that it also holds the registry's own entries,
    // which come ahead of the first service.
    StartupTimeline::Begin();
    // Returns a fresh copy at each call. The test therefore calls it once while service 0 is open
    // and again after it has finished.
    const auto services = [] {
        std::vector<tessary::TimelineEntry> out;
        for (const auto& e : StartupTimeline::Entries())
            if (e.kind == Kind::Service) out.push_back(e);
        return out;
    };
    Start();
    ASSERT_EQ(services().size(), 1u);
    // The timeline uses the short class name, where the log lines use 'tests.Service0'.
    EXPECT_EQ(services()[0].name, "Service0");
    EXPECT_FALSE(services()[0].finished);
    // The registry's own pieces come first, as framework entries.
    ASSERT_FALSE(StartupTimeline::Entries().empty());
    EXPECT_EQ(StartupTimeline::Entries().front().kind, Kind::Framework);
    EXPECT_EQ(StartupTimeline::Entries().front().name, "configuration");

    Frames(2);
    const auto all = services();
    ASSERT_EQ(all.size(), 3u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        EXPECT_EQ(all[i].name, "Service" + std::to_string(i));
        EXPECT_TRUE(all[i].finished);
        EXPECT_TRUE(all[i].succeeded);
        // callSeconds covers only the Initialize() call. For an asynchronous service the rest of
        // the span is spent waiting for its result, so the end may lie well after the call
        // returned.
        EXPECT_GE(all[i].wallEnd, all[i].wallBegin + all[i].callSeconds);
        if (i > 0) {
            // Spans must not overlap: a service may open only once the one before it has closed.
            EXPECT_GE(all[i].wallBegin, all[i - 1].wallEnd);
        }
    }
    // Two frames of the engine's clock passed while the first one ran.
    EXPECT_GT(all[1].seconds, all[0].seconds);
    EXPECT_NE(StartupTimeline::Format().find("[service] Service0: "), std::string::npos);
}

TEST_F(CoreLifecycleTest, ARestartCountsServicesStillInitialisedAsStartedAtOnce) {
    // The first start-up fails at the second service; the first stays initialised and is not
    // started again (an asynchronous service asked to start twice would never call back).
    TheJournal().behaviour[ClassName(0)] = {true, 1};
    // The second service fails on its first frame, which ends the first start-up with service 0
    // running and service 2 never reached.
    TheJournal().behaviour[ClassName(1)] = {false, 1};
    Use(Chain([] { return Service<0, 0, AsyncTest>(); },
              [] { return Service<1, 0, AsyncTest>(); }));
    Start();
    Frames(3);
    ASSERT_EQ(result, std::optional<bool>(false));
    ASSERT_TRUE(Core::GetService<ITest<0>>()->IsInitialized());

    // Only the outcome of service 1 changes, so the second start-up shows what the registry does
    // with the service that is already running.
    TheJournal().behaviour[ClassName(1)] = {true, 1};
    Log().Clear();
    Start();
    Frames(3);
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(result, std::optional<bool>(true));
    EXPECT_TRUE(Core::IsInitialized());
    // Over both start-ups service 0 appears once, service 1 twice because it failed the first
    // time, and service 2 once.
    EXPECT_EQ(TheJournal().Inits(),
              (std::vector<std::string>{ClassName(0), ClassName(1), ClassName(1), ClassName(2)}));
    EXPECT_EQ(Log().Count(Level::Warning), 0u);
    // The "Will initialize" line is left out for a service that is already running, but the
    // "Initialize service" line is still written for it.
    EXPECT_FALSE(LogHas(Level::Info, "Will initialize service asynchronously: ITest0"));
    EXPECT_TRUE(LogHas(Level::Info, "Initialize service of type 'tests.Service0'"));
}

TEST_F(CoreLifecycleTest, TheStartUpCallbackRunsBeforeTheRegistrysNotification) {
    // Both only once every service has finished; the caller's callback first, with the registry
    // already marked initialised.
    for (const bool succeed : {true, false}) {
        SCOPED_TRACE(succeed);
        Restart();
        TheJournal() = Journal{};
        TheJournal().behaviour[ClassName(0)] = {succeed, 2};
        Use(Chain([] { return Service<0, 0, AsyncTest>(); }));
        std::vector<std::string> order;
        // Each entry records whether the registry counts as initialized at the moment of the call.
        // This fixes both the order of the two calls and the state that each of them sees.
        Core::InitializationSucceeded().Add([&] {
            order.push_back(std::string("succeeded, initialized: ") +
                            (Core::IsInitialized() ? "yes" : "no"));
        });
        Core::InitializationFailed().Add([&] { order.emplace_back("failed"); });
        // Calls Initialize directly instead of the fixture's Start(), since the test needs its own
        // callback to write into the same list.
        Core::Initialize([&](bool success) {
            order.push_back(std::string("callback ") + (success ? "true" : "false") +
                            ", initialized: " + (Core::IsInitialized() ? "yes" : "no"));
        });
        Frames(1);
        EXPECT_TRUE(order.empty()) << "the first service has not called back yet";
        Frames(2);
        // On failure the callback also comes first, with false and with the registry not marked as
        // initialized.
        const std::vector<std::string> expected =
            succeed ? std::vector<std::string>{"callback true, initialized: yes",
                                               "succeeded, initialized: yes"}
                    : std::vector<std::string>{"callback false, initialized: no", "failed"};
        EXPECT_EQ(order, expected);
    }
}

// The pure virtual method makes it impossible to create an instance, although the class can still
// be registered and named in the configuration.
class AbstractTest : public ITest<0> {
  public:
    virtual void Unimplemented() = 0;
};

// One row of the parameterized test below: the service table, how the first service behaves, the
// shipped document, and the outcome expected from them.
struct FailureCase {
    const char* name;
    std::function<ServiceTable()> table;
    Behaviour first;       // of tests.Service0
    const char* document;  // shipped configuration
    bool success;
    // Lists the services whose initialization was begun, in order. A service that failed is
    // therefore included, and one the registry could not create is not.
    std::vector<std::string> started;
    const char* error;  // the start-up error, or null
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

const char* const NoSettings = "{}";
// The list takes the name of the implementing class, not that of the interface.
const char* const IgnoreService0 =
    R"({"servicesFacade":{"ignoredInitializationFailureTypes":["tests.Service0"]}})";

ServiceTable FirstFailsThenSecond(
    bool failsStartup,
    std::function<ServiceDeclaration()> first = [] { return Service<0, 0, AsyncTest>(); }) {
    // Service 1 is only ordered after service 0 and does not require it. It can therefore still
    // run when service 0 fails, which is how the rows tell a start-up that went on from one that
    // stopped.
    return ServiceTable("tests")
        .Add(CoreFace<0>(failsStartup))
        .Add(CoreFace<1>())
        .Add(first().RequiredServices<>())
        .Add(Service<1>().RequiredServices<>().InitializeAfterServices<ITest<0>>());
}

// The first two rows differ only in whether interface 0 fails the start-up. The third takes the
// failing setting and cancels it through the document, and the fourth delays the failure by three
// frames to show that a late result is treated like an immediate one.
const FailureCase FailureCases[] = {
    {"FailureOfAServiceThatDoesNotFailStartup",
     [] { return FirstFailsThenSecond(false); },
     {false, 0},
     NoSettings,
     true,
     {ClassName(0), ClassName(1)},
     nullptr},
    {"FailureOfAServiceThatFailsStartup",
     [] { return FirstFailsThenSecond(true); },
     {false, 0},
     NoSettings,
     false,
     {ClassName(0)},
     "Core initialization failed. Service that failed to initialize is 'tests.Service0'"},
    {"IgnoredFailure",
     [] { return FirstFailsThenSecond(true); },
     {false, 0},
     IgnoreService0,
     true,
     {ClassName(0), ClassName(1)},
     nullptr},
    {"FailureOnALaterFrame",
     [] { return FirstFailsThenSecond(true); },
     {false, 3},
     NoSettings,
     false,
     {ClassName(0)},
     "Core initialization failed. Service that failed to initialize is 'tests.Service0'"},
    {"SynchronousFailure",
     [] { return FirstFailsThenSecond(true, [] { return Service<0, 0, FailingSyncTest>(); }); },
     {},
     NoSettings,
     false,
     {ClassName(0)},
     "Core initialization failed. Service that failed to initialize is 'tests.Service0'"},
    {"ConfiguredClassThatCannotBeCreated",
     [] {
         // The document selects the abstract class for interface 0. The registry does not fall
         // back to Service0, although that is registered as well, so the list of started services
         // is empty and the error names the configured class.
         return FirstFailsThenSecond(true).Add(
             ServiceDeclaration::AbstractClass<AbstractTest, ITest<0>>("tests.Abstract0")
                 .RequiredServices<>());
     },
     {},
     R"({"servicesFacade":{"servicesConfig":{"test0Type":"tests.Abstract0"}}})",
     false,
     {},
     "Core initialization failed. Service that failed to initialize is 'tests.Abstract0'"},
    {"OptionalServiceWhoseInterfaceFailsStartup",
     [] {
         // Being optional does not soften a failure here: with true passed for the interface, a
         // failing service still ends the start-up.
         return ServiceTable("tests")
             .Add(OptionalFace<0>(true))
             .Add(Service<0, 0, AsyncTest>().RequiredServices<>())
             .Add(Service<1>().RequiredServices<>());
     },
     {false, 0},
     NoSettings,
     false,
     {ClassName(0)},
     "Core initialization failed. Service that failed to initialize is 'tests.Service0'"},
};

// CoreFixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class CoreFailureTest : public CoreFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CoreFailureTest, FailsTheStartupOnlyForServicesThatFailIt) {
    const FailureCase& c = GetParam();
    ShipDocument(c.document);
    TheJournal().behaviour[ClassName(0)] = c.first;
    Use(c.table());
    // Exactly one of the two notifications must arrive, and only once. Counting both also catches
    // a start-up that reports success and failure.
    int failed = 0;
    int succeeded = 0;
    Core::InitializationFailed().Add([&] { ++failed; });
    Core::InitializationSucceeded().Add([&] { ++succeeded; });
    Start();
    // One frame more than the longest delay among the rows, which is three, so each start-up has
    // ended by now.
    Frames(4);
    EXPECT_EQ(result, std::optional<bool>(c.success));
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(failed, c.success ? 0 : 1);
    EXPECT_EQ(succeeded, c.success ? 1 : 0);
    EXPECT_EQ(Core::IsInitialized(), c.success);
    EXPECT_FALSE(Core::IsInitializing());
    EXPECT_EQ(TheJournal().Inits(), c.started);
    const auto errors = Lines(Level::Error);
    if (c.error) {
        // Must stop the test when it fails, because the next line reads the first element.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.error);
    } else {
        EXPECT_TRUE(errors.empty());
    }
    EXPECT_TRUE(LogHas(Level::Info, std::string("'Core' initialization finished with ") +
                                        (c.success ? "success." : "failure.")));
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CoreFailureTest, ::testing::ValuesIn(FailureCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(CoreLifecycleTest, ConfiguredClassNamesChooseTheImplementation) {
    struct Case {
        // An empty name keeps the default class. A known one selects the second implementation, an
        // unknown one is logged and leaves the interface without a service, and a class of another
        // interface makes Initialize throw.
        const char* test0Type;
        std::vector<std::string> started;  // empty: the start-up raises
        const char* error;                 // the one error line, or null
    };
    const std::string notAnImplementation =
        "'tests.Service1b' is not an implementation of 'tests.ITest0'. Invalid 'Services Facade "
        "Config'.";
    const Case cases[] = {
        {"", {ClassName(0), ClassName(1)}, nullptr},
        {"tests.Service0b", {ClassName(0, 1), ClassName(1)}, nullptr},
        {"tests.Nope",
         {ClassName(1)},
         "The reflected type tests.Nope was not found in Assembly. This might have happened "
         "because of namespace change. Please verify your 'Services Facade Config'"},
        {"tests.Service1b", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test0Type);
        Restart();
        TheJournal() = Journal{};
        ShipDocument(std::string(R"({"servicesFacade":{"servicesConfig":{"test0Type":")") +
                     c.test0Type + "\"}}}");
        // Both interfaces get two classes, so "tests.Service1b" is a registered class that merely
        // belongs to the wrong interface. That keeps its case apart from the unknown name.
        Use(ServiceTable("tests")
                .Add(CoreFace<0>())
                .Add(CoreFace<1>(false))
                .Add(Service<0>().RequiredServices<>())
                .Add(Service<0, 1>().RequiredServices<>())
                .Add(Service<1>().RequiredServices<>().InitializeAfterServices<ITest<0>>())
                .Add(Service<1, 1>().RequiredServices<>()));
        if (c.started.empty()) {
            // Written out instead of using EXPECT_THROW so that the message can be compared.
            // Reaching the line after Initialize means nothing was thrown.
            try {
                Core::Initialize();
                ADD_FAILURE() << "no error raised";
            } catch (const std::logic_error& error) {
                EXPECT_EQ(error.what(), notAnImplementation);
            }
            // The exception must not leave the registry marked as starting, or later calls to
            // Initialize would be refused.
            EXPECT_FALSE(Core::IsInitializing());
            EXPECT_FALSE(Core::IsInitialized());
            continue;
        }
        Core::Initialize();
        EXPECT_TRUE(Core::IsInitialized());
        EXPECT_EQ(TheJournal().Inits(), c.started);
        const auto errors = Lines(Level::Error);
        EXPECT_EQ(errors.size(), c.error ? 1u : 0u);
        if (c.error && !errors.empty()) {
            EXPECT_EQ(errors[0], c.error);
        }
        // Service 0 is absent only in the case that logs an error. The start-up itself still
        // succeeds there, and service 1 runs.
        EXPECT_EQ(Core::GetService<ITest<0>>() != nullptr, c.error == nullptr);
    }
}

TEST_F(CoreLifecycleTest, ClassOfAnotherInterfaceIsLoggedWhenExceptionsAreOff) {
    // The two literals join into one document: the first part turns exceptions off, the second
    // selects a class of the wrong interface.
    ShipDocument(R"({"diagnostics":{"throwExceptions":false},)"
                 R"("servicesFacade":{"servicesConfig":{"test0Type":"tests.Service1b"}}})");
    Use(ServiceTable("tests")
            .Add(CoreFace<0>())
            .Add(CoreFace<1>())
            .Add(Service<1>().RequiredServices<>())
            .Add(Service<1, 1>().RequiredServices<>()));
    int wouldThrow = 0;
    // With exceptions off, the error that would have been thrown goes to this event instead. The
    // start-up then ends normally with false and the caller sees no exception.
    tessary::Exceptions::WouldThrow().Add([&](const std::exception&) { ++wouldThrow; });
    Start();
    EXPECT_EQ(result, std::optional<bool>(false));
    EXPECT_EQ(wouldThrow, 1);
    EXPECT_EQ(Lines(Level::Error),
              (std::vector<std::string>{
                  "Exception has not been thrown! 'tests.Service1b' is not an implementation of "
                  "'tests.ITest0'. Invalid 'Services Facade Config'.",
                  "Core initialization failed. Service that failed to initialize is "
                  "'tests.Service1b'"}));
}

// An interface linked to a property but without a configuration path is reported and skipped. The
// start-up still succeeds, service 1 runs, and the property stays null.
TEST_F(CoreLifecycleTest, PropertyInterfaceWithoutConfigurationPathIsReported) {
    Use(ServiceTable("tests")
            .Add(ServiceDeclaration::Interface<ITest<0>>(FaceName(0))
                     .LinkedProperty(tessary::CoreProperty::Data))
            .Add(CoreFace<1>())
            .Add(Service<1>().RequiredServices<>()));
    Start();
    EXPECT_EQ(result, std::optional<bool>(true));
    EXPECT_EQ(TheJournal().Inits(), std::vector<std::string>{ClassName(1)});
    EXPECT_EQ(Lines(Level::Error),
              std::vector<std::string>{"Cannot Initialize Service of type tests.ITest0. No "
                                       "'ServiceTypeKeyAttribute' found on it."});
    EXPECT_EQ(Core::Property(tessary::CoreProperty::Data), nullptr);
}

// ---------------------------------------------------------------------------- teardown

TEST_F(CoreLifecycleTest, DeinitializeStopsServicesInReverseOrderWaitingForAsynchronousOnes) {
    // Service 1 starts at once but takes two frames to stop. It sits in the middle of the chain,
    // so the test can see that service 0 waits for it.
    TheJournal().behaviour[ClassName(1)] = {true, 0, 2};
    Use(Chain([] { return Service<0>(); }, [] { return Service<1, 0, AsyncTest>(); }));
    Start();
    ASSERT_TRUE(Core::IsInitialized());
    Core::WillDeinitialize().Add([] { TheJournal().events.push_back("will deinitialize"); });
    int deinitialized = 0;
    int calledBack = 0;
    Core::Deinitialized().Add([&] { ++deinitialized; });
    // Clears the start-up events, so the list holds only the teardown. It also makes the count of
    // "new" entries at the end cover just the second start.
    TheJournal().events.clear();

    Core::Deinitialize([&] { ++calledBack; });
    // State right after the call returns: service 2 has stopped, service 1 has been told to stop,
    // and service 0, which service 1 requires, has not been touched.
    EXPECT_EQ(TheJournal().events,
              (std::vector<std::string>{"will deinitialize", "deinit " + ClassName(2),
                                        "deinit " + ClassName(1)}));
    EXPECT_TRUE(Core::IsDeinitializing());
    // Both states are true during a teardown. The registry stops counting as initialized only when
    // the last service has stopped.
    EXPECT_TRUE(Core::IsInitialized());
    Frames(1);
    EXPECT_EQ(TheJournal().Deinits().size(), 2u);
    Frames(1);
    EXPECT_EQ(TheJournal().Deinits(),
              (std::vector<std::string>{ClassName(2), ClassName(1), ClassName(0)}));
    EXPECT_EQ(deinitialized, 1);
    EXPECT_EQ(calledBack, 1);
    EXPECT_FALSE(Core::IsInitialized());
    EXPECT_FALSE(Core::IsDeinitializing());
    EXPECT_TRUE(LogHas(Level::Info, "Deinitializing Core class of type 'tessary.Core'"));
    EXPECT_TRUE(LogHas(Level::Info, "Deinitialize service of type 'tests.Service1'"));
    EXPECT_FALSE(LogHas(Level::Warning, "Cannot deinitialize"));

    // Stopped services start again with the same instances.
    Start();
    EXPECT_TRUE(Core::IsInitialized());
    EXPECT_EQ(
        std::count(TheJournal().events.begin(), TheJournal().events.end(), "new " + ClassName(0)),
        0);
}

TEST_F(CoreLifecycleTest, TeardownIsRefusedBeforeStartupAndWhileOneRuns) {
    const char* notInitialized = "Cannot start deinitialization process until Core is initialized.";
    const char* running =
        "Core is being deinitialized. Cannot start another deinitialization process until current "
        "one is finished.";
    // Serves twice: each entry is the teardown under test once, and all three are then tried
    // against it while it runs.
    const std::vector<std::function<void()>> teardowns = {
        [] { Core::Deinitialize(); }, [] { Core::ShutDown(false); }, [] { Core::ShutDown(true); }};
    for (const auto& teardown : teardowns) {
        Restart();
        TheJournal() = Journal{};
        // Service 0 stops last and takes three frames, so the teardown is still running when the
        // repeated calls arrive.
        TheJournal().behaviour[ClassName(0)] = {true, 0, 3};
        Use(Chain([] { return Service<0, 0, AsyncTest>(); }));
        int deinitialized = 0;
        Core::Deinitialized().Add([&] { ++deinitialized; });
        teardown();
        EXPECT_TRUE(LogHas(Level::Warning, notInitialized));
        // A refused teardown must not send the notification, since nothing was stopped.
        EXPECT_EQ(deinitialized, 0);

        Start();
        teardown();
        EXPECT_TRUE(Core::IsDeinitializing());
        for (const auto& again : teardowns) again();
        // One warning for each of the three repeated calls. Clearing instances in the third
        // variant does not get round the refusal.
        EXPECT_EQ(Count(Level::Warning, running), 3u);
        Frames(3);
        // Four teardown calls were made after the start, yet only the accepted one notifies, and
        // each service stops once.
        EXPECT_EQ(deinitialized, 1);
        EXPECT_EQ(TheJournal().Deinits().size(), 3u);
    }
}

// Runs the same start, shutdown and start with and without clearing. The services stop in the same
// order both times; only the fate of their instances differs.
TEST_F(CoreLifecycleTest, ShutDownForgetsInstancesOnlyWhenAsked) {
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear);
        Restart();
        TheJournal() = Journal{};
        Use(Chain());
        Start();
        auto* first = Core::GetService<ITest<0>>();
        ASSERT_NE(first, nullptr);
        bool calledBack = false;
        Core::ShutDown(clear, [&] { calledBack = true; });
        // All three services are synchronous, so the shutdown ends inside the call and no frame
        // has to pass.
        EXPECT_TRUE(calledBack);
        EXPECT_FALSE(Core::IsShuttingDown());
        EXPECT_EQ(TheJournal().Deinits(),
                  (std::vector<std::string>{ClassName(2), ClassName(1), ClassName(0)}));
        EXPECT_EQ(Core::GetService<ITest<0>>() == nullptr, clear);

        Start();
        EXPECT_TRUE(Core::IsInitialized());
        // The journal is not cleared between the two starts. One "new" entry means the instance
        // was reused, two that it was created again.
        EXPECT_EQ(std::count(TheJournal().events.begin(), TheJournal().events.end(),
                             "new " + ClassName(0)),
                  clear ? 2 : 1);
        // Three services started twice give six entries in either case, since a kept instance has
        // to be initialized again as well.
        EXPECT_EQ(TheJournal().Inits().size(), 6u);
    }
}

// A state and a UI service recording what the registry asks of them.
class TestStates final : public tessary::CoreService<tessary::IStateService> {
  public:
    void LeaveCurrentState() override { TheJournal().events.push_back("leave state"); }

  protected:
    void OnInitialize() override {}
    // Defined further down, because it reads sceneObject, which is declared after both service
    // classes.
    void OnDeinitialize() override;
};

class TestUi final : public tessary::CoreService<tessary::IUIService> {
  public:
    void RequestBack() override { TheJournal().events.push_back("back"); }

  protected:
    void OnInitialize() override {}
    void OnDeinitialize() override { TheJournal().events.push_back("deinit ui"); }
};

// A handle gives null once its object has been destroyed, so the service can ask during teardown
// whether the scene is still there without touching a dead object. It is global because the
// registry creates the service and the test cannot pass it anything.
engine::Handle<engine::GameObject> sceneObject;

void TestStates::OnDeinitialize() {
    TheJournal().events.push_back(sceneObject.Get() ? "deinit states, scene alive"
                                                    : "deinit states, scene gone");
}

// The UI service requires the state service and therefore stops before it. This leaves the state
// service as the last witness of whether the scene was already destroyed.
TEST_F(CoreLifecycleTest, TeardownLeavesTheStateAndDestroysTheFrameworkSceneFirst) {
    Use(ServiceTable("tests")
            .Add(tessary::IStateService::Declaration())
            .Add(tessary::IUIService::Declaration())
            .Add(ServiceDeclaration::Class<TestStates, tessary::IStateService>(
                     "tessary.StateService")
                     .RequiredServices<>())
            .Add(ServiceDeclaration::Class<TestUi, tessary::IUIService>("tessary.UIService")
                     .RequiredServices<tessary::IStateService>()));
    Core::Initialize();
    ASSERT_NE(Core::States(), nullptr);
    ASSERT_NE(Core::UI(), nullptr);
    Core::RequestBack();
    engine::GameObject& object = E().CreateObject("Framework Object");
    // The object is marked to outlive scene loads, so its disappearance below is the work of the
    // teardown.
    object.KeepAcrossLoads();
    sceneObject = &object;
    Core::AddToFrameworkScene(object);

    Core::Deinitialize();
    // "back" comes from the request before the teardown. After that the state is left before any
    // service stops, and the scene is gone by the time the state service does.
    EXPECT_EQ(TheJournal().events, (std::vector<std::string>{"back", "leave state", "deinit ui",
                                                             "deinit states, scene gone"}));
    EXPECT_EQ(E().FindObject("Framework Object"), nullptr);
    // Empties the global handle so that it does not carry over into another test.
    sceneObject.Reset();
}

// ------------------------------------------------------------------ remote configuration

struct HandlerLog {
    std::vector<std::string> calls;
    // Holds the callback the registry passed in, so that the test decides when the download ends.
    std::function<void()> downloaded;
};
// Global because the registry creates the handler through a registered factory, and the test needs
// its record before and after that.
HandlerLog handlerLog;

class AwaitableHandler final : public tessary::IRemoteConfigHandler {
  public:
    // Says only that the handler can be waited for. Whether the registry does so also depends on
    // "waitForRemoteConfig" in the document.
    [[nodiscard]] bool IsAwaitable() const override { return true; }
    void Initialize(std::function<void()> configDownloaded) override {
        // The callback is tested before it is moved into the log, as its content is unspecified
        // afterwards. An empty one means that the registry is not waiting.
        handlerLog.calls.push_back(configDownloaded ? "initialize, waited for"
                                                    : "initialize, not waited for");
        handlerLog.downloaded = std::move(configDownloaded);
    }
    void Deinitialize(std::function<void()> callback) override {
        if (callback) callback();
    }
};

TEST_F(CoreLifecycleTest, RemoteConfigurationHandlerHoldsTheServicesBackOnlyWhenAwaited) {
    // Registers the handler with its module and one former name. The second case below uses that
    // former name, followed by the module, and must reach the same class.
    tessary::RemoteConfigHandlerTypes::Register("tests.AwaitableHandler", "tests",
                                                [] { return std::make_shared<AwaitableHandler>(); },
                                                {"tests.OldAwaitableHandler"});
    struct Case {
        const char* facade;
        const char* handlerCall;  // null: no handler of ours
        // False only when a known handler is combined with waiting. An unknown name, or none at
        // all, starts the services at once even though the document asks to wait.
        bool startsAtOnce;
    };
    const Case cases[] = {
        {R"({"remoteConfigHandlerTypeName":"tests.AwaitableHandler","waitForRemoteConfig":true})",
         "initialize, waited for", false},
        {R"({"remoteConfigHandlerTypeName":"tests.OldAwaitableHandler, tests",)"
         R"("waitForRemoteConfig":true})",
         "initialize, waited for", false},
        {R"({"remoteConfigHandlerTypeName":"tests.AwaitableHandler","waitForRemoteConfig":false})",
         "initialize, not waited for", true},
        {R"({"remoteConfigHandlerTypeName":"tests.NoSuchHandler","waitForRemoteConfig":true})",
         nullptr, true},
        {R"({"waitForRemoteConfig":true})", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facade);
        Restart();
        TheJournal() = Journal{};
        handlerLog = HandlerLog{};
        ShipDocument(std::string(R"({"servicesFacade":)") + c.facade + "}");
        Use(Chain());
        Core::Initialize();
        EXPECT_EQ(handlerLog.calls, c.handlerCall ? std::vector<std::string>{c.handlerCall}
                                                  : std::vector<std::string>{});
        EXPECT_EQ(Core::IsInitialized(), c.startsAtOnce);
        // The cast tells this handler apart from both no handler and one of another class, so the
        // check holds whatever the registry uses in its place.
        EXPECT_EQ(dynamic_cast<AwaitableHandler*>(Core::RemoteConfigHandler()) != nullptr,
                  c.handlerCall != nullptr);
        if (!c.startsAtOnce) {
            EXPECT_TRUE(Core::IsInitializing());
            EXPECT_TRUE(TheJournal().Inits().empty());
            // Frames alone must not start the services; only the handler's callback may.
            Frames(2);
            EXPECT_TRUE(TheJournal().Inits().empty());
            // The services are synchronous, so the whole start-up runs inside this call and the
            // registry is initialized when it returns.
            handlerLog.downloaded();
            EXPECT_TRUE(Core::IsInitialized());
        }
        EXPECT_EQ(TheJournal().Inits().size(), 3u);
    }
}

// The name gives a module for its type argument, inside the brackets, but none for the handler
// itself. Unlike an unknown name, which is passed over, this raises an error, and it does so
// before any service starts and without leaving the registry marked as starting.
TEST_F(CoreLifecycleTest, GenericHandlerNameWithoutModuleIsRaised) {
    ShipDocument(
        R"({"servicesFacade":{"remoteConfigHandlerTypeName":"tests.Handler`1[[tests.Arg, tests]]"}})");
    Use(Chain());
    EXPECT_THROW(Core::Initialize(), tessary::InvalidTypeNameError);
    EXPECT_FALSE(Core::IsInitializing());
    EXPECT_TRUE(TheJournal().Inits().empty());
}

// ---------------------------------------------------------------------- plug-in report

class TestPlugins final : public tessary::CoreService<tessary::IPluginsService> {
  public:
    void ReportEvent(std::string_view eventName) override {
        TheJournal().events.push_back("event " + std::string(eventName));
    }

  protected:
    void OnInitialize() override {}
    void OnDeinitialize() override {}
};

// The report goes out through the plug-ins service, so the table registers one that writes events
// to the journal. A matching document must produce no event, and one that does not match exactly
// one.
TEST_F(CoreLifecycleTest, ShippedDocumentThatDoesNotMatchItsHashIsReported) {
    const std::string document = "{}";
    for (const bool matches : {true, false}) {
        SCOPED_TRACE(matches);
        Restart();
        TheJournal() = Journal{};
        ShipDocument(document);
        // Set after the document is shipped and before Initialize, so the start-up compares this
        // document with this hash. For the matching case the hash is computed from the same text.
        tessary::ConfigTools::SetConfigHashForTesting(
            matches ? tessary::ConfigTools::GetChecksum(document) : std::string(32, '0'));
        Use(ServiceTable("tests")
                .Add(tessary::IPluginsService::Declaration())
                .Add(ServiceDeclaration::Class<TestPlugins, tessary::IPluginsService>(
                         "tessary.PluginsService")
                         .RequiredServices<>()));
        Core::Initialize();
        ASSERT_NE(Core::Plugins(), nullptr);
        EXPECT_EQ(TheJournal().events,
                  matches ? std::vector<std::string>{}
                          : std::vector<std::string>{"event core_config_hash_mismatch"});
        // Removes the override, so that the hash set here does not reach the next pass or a later
        // test.
        tessary::ConfigTools::SetConfigHashForTesting(std::nullopt);
    }
}

}  // namespace
