// The framework's own services started from the shipped configuration: the automatic start once
// the first screen has loaded, their order and log lines, the registry's properties, and the stop
// on application quit after every other component has heard of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "framework/config/ConfigTools.h"
#include "framework/services/ActivityService.h"
#include "framework/services/Core.h"
#include "framework/services/CoreStartup.h"
#include "framework/services/Exceptions.h"
#include "framework/services/InputService.h"
#include "framework/services/LoggerConfiguratorService.h"
#include "framework/threading/FrameHostService.h"
#include "framework/threading/ThreadUtility.h"
#include "framework/util/Application.h"
#include "tests/framework/ConfigTestFixture.h"

namespace {

using tessary::Core;
using Level = engine::LogLevel;

// Drives the framework's start and stop through a running engine. CoreStartup::Install must come
// first and starts nothing by itself; loading the screen "Main" then brings the registry up, and
// the engine's Shutdown takes it down again. The results are read from Core's static properties
// and from the engine log, where a clean run leaves no warning or error. The tests on the second
// fixture ship their own documents, to show when the start is left out and what a document that
// cannot be parsed does to it.
class CoreStartupTest : public testing_support::EngineFixture {
  protected:
    void Configure(engine::Engine& engine) override {
        tessary::Application::SetIsDevelopmentBuild(true);
        engine.RegisterScreen("Main", [](engine::Engine& e) { e.CreateObject("Screen Object"); });
    }
    // Collects messages of one level in log order. The rfind call from position 0 is a starts-with
    // test, so the empty default prefix matches every message of that level.
    [[nodiscard]] std::vector<std::string> Lines(Level level, std::string_view prefix = "") {
        std::vector<std::string> out;
        for (const auto& entry : Log().Entries())
            if (entry.level == level && entry.message.rfind(prefix, 0) == 0)
                out.push_back(entry.message);
        return out;
    }
};

TEST_F(CoreStartupTest, ShippedConfigurationStartsTheFrameworkServicesCleanly) {
    tessary::CoreStartup::Install(E());
    EXPECT_FALSE(Core::IsInitialized());
    // Install has only armed the start, as the check above shows. The load itself performs it, so
    // the registry is ready when LoadScreen returns and no frame has to run in between.
    ASSERT_TRUE(E().LoadScreen("Main"));

    ASSERT_TRUE(Core::IsInitialized());
    EXPECT_EQ(
        Core::ServiceOrder(),
        (std::vector<std::string>{"tessary.LoggerConfiguratorService", "tessary.FrameHostService",
                                  "tessary.InputService", "tessary.ActivityService"}));
    // These lines name the interfaces, whereas ServiceOrder names the classes. Comparing the whole
    // list pins the order and also whether each service starts synchronously or asynchronously.
    EXPECT_EQ(Lines(Level::Info, "Will initialize"),
              (std::vector<std::string>{
                  "Will initialize service asynchronously: ILoggerConfiguratorService",
                  "Will initialize service synchronously: IFrameHostService",
                  "Will initialize service synchronously: IInputService",
                  "Will initialize service asynchronously: IActivityService"}));
    EXPECT_EQ(Lines(Level::Info, "'Core'"),
              std::vector<std::string>{"'Core' initialization finished with success."});
    // The streamed part is evaluated only when the expectation fails, that is when the list is not
    // empty, so taking element 0 is in range and shows the first unexpected message.
    EXPECT_TRUE(Lines(Level::Warning).empty()) << Lines(Level::Warning)[0];
    EXPECT_TRUE(Lines(Level::Error).empty()) << Lines(Level::Error)[0];

    // The main thread is recorded, so callbacks queued elsewhere run at the next frame's pump.
    EXPECT_TRUE(tessary::ThreadUtility::IsMainThread());
    EXPECT_TRUE(tessary::Exceptions::ThrowExceptions());

    // The properties and lookups reach the same instances.
    auto* frameHost = dynamic_cast<tessary::FrameHostService*>(Core::FrameHost());
    // The cast gives null if the property holds another class, and the test has to end here
    // because HostComponent is called through the pointer below.
    ASSERT_NE(frameHost, nullptr);
    EXPECT_EQ(Core::GetService<tessary::IFrameHostService>(), frameHost);
    EXPECT_EQ(Core::GetService<tessary::FrameHostService>(), frameHost);
    EXPECT_NE(frameHost->HostComponent(), nullptr);
    ASSERT_NE(Core::Input(), nullptr);
    EXPECT_EQ(Core::Input()->EventSystem(), &engine::EventSystem::Of(E()));
    ASSERT_NE(Core::Activity(), nullptr);
    EXPECT_EQ(Core::Activity()->ActivityStateKey(), "activity");
    ASSERT_NE(Core::LoggerConfigurator(), nullptr);
    EXPECT_NE(Core::LoggerConfigurator()->LoggerOutputConfig(), nullptr);
    // Nothing in the shipped configuration starts an assets or data service, and a property
    // without a service gives null instead of failing.
    EXPECT_EQ(Core::Assets(), nullptr);
    EXPECT_EQ(Core::Data(), nullptr);
    // The shipped handler class belongs to the remote-configuration module, not linked here.
    EXPECT_EQ(Core::RemoteConfigHandler(), nullptr);
    EXPECT_EQ(Core::Config(), tessary::ConfigTools::LoadConfig());

    // The framework's objects survive screen loads.
    E().LoadScreen("Main");
    // Two frames pass after the second load, so an object removed late rather than during the load
    // would be noticed too.
    Frames(2);
    EXPECT_NE(E().FindObject(tessary::FrameHostService::HostObjectName), nullptr);
    EXPECT_NE(E().FindObject(tessary::InputService::EventSystemObjectName), nullptr);
    EXPECT_NE(E().FindObject(tessary::CoreStartup::CoreObjectName), nullptr);
}

TEST_F(CoreStartupTest, ApplicationQuitStopsTheServicesAfterEveryoneHeardOfIt) {
    tessary::CoreStartup::Install(E());
    ASSERT_TRUE(E().LoadScreen("Main"));
    ASSERT_TRUE(Core::IsInitialized());
    bool initializedAtQuit = false;
    // Samples the registry while the quit notification is being delivered. True here and false
    // after Shutdown together prove that the services stop only after the handlers have run.
    Core::FrameHost()->ApplicationQuit().Add([&] { initializedAtQuit = Core::IsInitialized(); });
    std::vector<std::string> teardown;
    // Both handlers write to one list, so the comparison below checks their order and that each is
    // called exactly once.
    Core::WillDeinitialize().Add([&] { teardown.push_back("will deinitialize"); });
    Core::Deinitialized().Add([&] { teardown.push_back("deinitialized"); });
    Frames(3);

    E().Shutdown();
    EXPECT_TRUE(initializedAtQuit);
    EXPECT_FALSE(Core::IsInitialized());
    EXPECT_EQ(teardown, (std::vector<std::string>{"will deinitialize", "deinitialized"}));
    // The stop runs in the reverse of the start order: the activity service started last and goes
    // first, and the logger configurator goes last.
    EXPECT_EQ(Lines(Level::Info, "Deinitialize service"),
              (std::vector<std::string>{
                  "Deinitialize service of type 'tessary.ActivityService'",
                  "Deinitialize service of type 'tessary.InputService'",
                  "Deinitialize service of type 'tessary.FrameHostService'",
                  "Deinitialize service of type 'tessary.LoggerConfiguratorService'"}));
    EXPECT_TRUE(Lines(Level::Warning).empty()) << Lines(Level::Warning)[0];
    EXPECT_TRUE(Lines(Level::Error).empty()) << Lines(Level::Error)[0];
}

class CoreAutomaticStartTest : public testing_support::ConfigFixture {
  protected:
    void Configure(engine::Engine& engine) override {
        // The base fixture's own set-up has to be kept, since this override replaces it.
        ConfigFixture::Configure(engine);
        engine.RegisterScreen("Main", [](engine::Engine&) {});
    }
};

TEST_F(CoreAutomaticStartTest, StartsOnlyWhenTheSettingsAskForIt) {
    struct Case {
        const char* document;
        bool starts;
    };
    // The first row has no setting at all and still starts, so the default is on and only an
    // explicit false turns the start off.
    const Case cases[] = {
        {"{}", true},
        {R"({"servicesFacade":{"initializeCoreAutomatically":true}})", true},
        {R"({"servicesFacade":{"initializeCoreAutomatically":false}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        // Each case needs a restarted engine, and its document must be shipped before Install and
        // the load, so that the setting is in place when the hook reads it.
        Restart();
        ShipDocument(c.document);
        tessary::CoreStartup::Install(E());
        EXPECT_FALSE(Core::IsInitialized());
        ASSERT_TRUE(E().LoadScreen("Main"));
        EXPECT_EQ(Core::IsInitialized(), c.starts);
        // The hook runs once: a later screen does not start a registry that was left off.
        E().LoadScreen("Main");
        EXPECT_EQ(Core::IsInitialized(), c.starts);
        E().Shutdown();
        EXPECT_FALSE(Core::IsInitialized());
        // In the false case the registry never started. Shutdown must then leave it alone instead
        // of attempting a stop, which would log this warning.
        EXPECT_EQ(Count(Level::Warning, "Cannot start deinitialization"), 0u);
    }
}

TEST_F(CoreAutomaticStartTest, CorruptDocumentIsReportedAndStartsNothing) {
    ShipDocument("{ not json");
    tessary::CoreStartup::Install(E());
    // The failed start does not spoil the load: LoadScreen still reports success, and the registry
    // is left neither initialized nor in the middle of initializing.
    ASSERT_TRUE(E().LoadScreen("Main"));
    EXPECT_FALSE(Core::IsInitialized());
    EXPECT_FALSE(Core::IsInitializing());
    // The failure is logged at two levels, once by the configuration and once by the start-up, and
    // neither message may be repeated.
    EXPECT_EQ(Count(Level::Error, "Corrupted config file. Check config.json."), 1u);
    EXPECT_EQ(Count(Level::Error, "Core start-up failed: "), 1u);
}

}  // namespace
