// The service contract of both base classes (refused second starts and stops, the asynchronous
// notifications and their one call back per run), and the framework's input, activity and
// logger-configurator services on their own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "framework/config/ConfigTools.h"
#include "framework/logging/Log.h"
#include "framework/logging/LoggerConfiguratorOutputLoader.h"
#include "framework/services/ActivityService.h"
#include "framework/services/InputService.h"
#include "framework/services/LoggerConfiguratorService.h"
#include "tests/framework/CoreTestServices.h"

namespace {

using namespace core_test;
using Level = engine::LogLevel;

class ServiceContractTest : public CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        Use(ServiceTable("tests").Add(Service<0>()).Add(Service<1, 0, AsyncTest>()));
    }
};

TEST_F(ServiceContractTest, BothBasesRefuseASecondStartAndAStopOfAStoppedService) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<tessary::ICoreServiceBase>()> make;
    };
    // The first row covers the synchronous base and the second the asynchronous one; both must
    // give the same warnings and the same journal.
    const Case cases[] = {
        {"tests.Service0", [] { return std::make_unique<SyncTest<0>>(); }},
        {"tests.Service1", [] { return std::make_unique<AsyncTest<1>>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log().Clear();
        // The journal is shared, so it is emptied per row to make the counts below belong to this
        // service.
        TheJournal() = Journal{};
        const auto service = c.make();
        const std::string name = c.name;
        // Stopping comes before any start here, so it has to be refused with a warning.
        service->Deinitialize();
        EXPECT_TRUE(LogHas(Level::Warning, "Cannot deinitialize service of type '" + name +
                                               "'. It is not initialized."));
        service->Initialize();
        EXPECT_TRUE(service->IsInitialized());
        service->Initialize();
        EXPECT_TRUE(LogHas(Level::Warning, "Cannot initialize service of type '" + name +
                                               "'. It's already initialized."));
        service->Deinitialize();
        EXPECT_FALSE(service->IsInitialized());
        // One entry each, although both were called twice: the refused calls never reached the
        // service's own start and stop code.
        EXPECT_EQ(TheJournal().Inits(), std::vector<std::string>{name});
        EXPECT_EQ(TheJournal().Deinits(), std::vector<std::string>{name});
        // One warning for each of the two refused calls, and none for the accepted ones.
        EXPECT_EQ(Log().Count(Level::Warning), 2u);
    }
}

TEST_F(ServiceContractTest, AsynchronousServiceReportsItsResultWhenItCallsBack) {
    for (const bool succeed : {true, false}) {
        SCOPED_TRACE(succeed);
        TheJournal() = Journal{};
        // The result to report, then the frames before the start calls back and before the stop
        // does; the Frames calls below match the 2 and the 1.
        TheJournal().behaviour[ClassName(1)] = {succeed, 2, 1};
        AsyncTest<1> service;
        std::vector<std::string> seen;
        // Notes how many starts the journal holds at that moment. A 0 proves that the notification
        // comes before the service's own start code.
        service.WillInitialize().Add([&] {
            seen.push_back("will initialize, started: " +
                           std::to_string(TheJournal().Inits().size()));
        });
        service.InitializationSucceeded().Add([&] { seen.push_back("succeeded"); });
        service.InitializationFailed().Add([&] { seen.push_back("failed"); });
        service.WillDeinitialize().Add([&] { seen.push_back("will deinitialize"); });
        service.Deinitialized().Add([&] {
            seen.push_back(std::string("deinitialized, initialized: ") +
                           (service.IsInitialized() ? "yes" : "no"));
        });

        service.Initialize();
        EXPECT_EQ(seen, std::vector<std::string>{"will initialize, started: 0"});
        // Starting has begun but the service has not called back, so it does not count as
        // initialised yet.
        EXPECT_FALSE(service.IsInitialized());
        Frames(2);
        EXPECT_EQ(service.IsInitialized(), succeed);
        EXPECT_EQ(seen.back(), succeed ? "succeeded" : "failed");
        // A failed start leaves nothing to stop, so the second half is for the successful run.
        if (!succeed) continue;
        service.Deinitialize();
        EXPECT_EQ(seen.back(), "will deinitialize");
        // The service still counts as initialised while its stop is pending.
        EXPECT_TRUE(service.IsInitialized());
        Frames(1);
        // The flag is cleared before the notification is raised, so a listener already sees the
        // service as stopped.
        EXPECT_EQ(seen.back(), "deinitialized, initialized: no");
        // Will initialize, succeeded, will deinitialize and deinitialized: four notifications and
        // no repeats.
        EXPECT_EQ(seen.size(), 4u);
    }
}

// Keeps its callbacks so a test can call them when and as often as it likes.
class ManualService final : public tessary::AsyncCoreService<> {
  public:
    InitializeCallback initialize;
    DeinitializeCallback deinitialize;

  protected:
    void OnInitialize(InitializeCallback callback) override { initialize = std::move(callback); }
    void OnDeinitialize(DeinitializeCallback callback) override {
        deinitialize = std::move(callback);
    }
};

TEST_F(ServiceContractTest, OnlyTheFirstCallBackOfTheLatestRunCounts) {
    ManualService service;
    int succeeded = 0;
    int failed = 0;
    service.InitializationSucceeded().Add([&] { ++succeeded; });
    service.InitializationFailed().Add([&] { ++failed; });

    service.Initialize();
    // Copied now, because the second start overwrites the stored callback.
    auto stale = service.initialize;
    service.Initialize();  // not initialised yet: a new run
    // Reports success for the first run, which the second has replaced, so the service must stay
    // uninitialised.
    stale(true);
    EXPECT_FALSE(service.IsInitialized());
    service.initialize(true);
    // A second answer within the same run is ignored: the service stays initialised and the
    // failure count stays 0.
    service.initialize(false);
    EXPECT_TRUE(service.IsInitialized());
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(failed, 0);

    // A service gone before it calls back is not touched.
    auto orphan = std::make_unique<ManualService>();
    orphan->Initialize();
    // The copy outlives the service, as a callback held by some pending operation would.
    auto late = orphan->initialize;
    orphan.reset();
    // The callback itself has to notice that its service is gone; there is nothing else here to
    // stop it.
    late(true);
}

TEST_F(ServiceContractTest, InputServiceKeepsAnEventSystemObjectUnlessTold) {
    E().RegisterScreen("Main", [](engine::Engine&) {});
    struct Case {
        const char* document;
        bool creates;
    };
    // A missing section behaves like createEventSystem set to true.
    const Case cases[] = {
        {"{}", true},
        {R"({"inputConfig":{"createEventSystem":true}})", true},
        {R"({"inputConfig":{"createEventSystem":false}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        // Shipped before the service is created, so the setting is in place when the service
        // starts.
        ShipDocument(c.document);
        tessary::InputService service;
        service.Initialize();
        ASSERT_TRUE(service.IsInitialized());
        // Loads a screen after the start, so the object is looked up in the state a running game
        // would have.
        E().LoadScreen("Main");
        engine::GameObject* object = E().FindObject(tessary::InputService::EventSystemObjectName);
        EXPECT_EQ(object != nullptr, c.creates);
        EXPECT_EQ(service.EventSystem(), c.creates ? &engine::EventSystem::Of(E()) : nullptr);
        if (object) {
            ASSERT_NE(object->GetComponent<tessary::EventSystemComponent>(), nullptr);
            EXPECT_TRUE(engine::EventSystem::Of(E()).enabled);
        }
        service.Deinitialize();
        // Stopping removes the object the service made. In the row that creates none, this simply
        // stays null.
        EXPECT_EQ(E().FindObject(tessary::InputService::EventSystemObjectName), nullptr);
        EXPECT_EQ(service.EventSystem(), nullptr);
        // The engine's event system is shared by the rows, so it is switched on again for the next
        // one.
        engine::EventSystem::Of(E()).enabled = true;
    }
}

TEST_F(ServiceContractTest, ActivityServiceReadsItsStateKeyAndSucceedsAtOnce) {
    struct Case {
        const char* document;
        const char* key;
    };
    // Without a section the key falls back to "activity".
    const Case cases[] = {
        {"{}", "activity"},
        {R"({"activityConfig":{"activityStateKey":"busy"}})", "busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        ShipDocument(c.document);
        tessary::ActivityService service;
        bool succeeded = false;
        // Subscribed before the start, since this service reports success inside Initialize and a
        // later listener would miss it.
        service.InitializationSucceeded().Add([&] { succeeded = true; });
        service.Initialize();
        // No frame has passed since the start, so the result was reported at once.
        EXPECT_TRUE(succeeded);
        EXPECT_EQ(service.ActivityStateKey(), c.key);
        service.Deinitialize();
        EXPECT_FALSE(service.IsInitialized());
    }
}

TEST_F(ServiceContractTest, LoggerConfiguratorServiceExposesTheStoredSettingsTheLoggerUses) {
    // The node's key is a type name followed by its module. The typeFilter value 4 is read as
    // Error, which is checked below.
    ShipDocument(
        R"({"Tessary.FilteredLoggerConfigurator.LoggerConfiguratorConfigNode, LoggerConfigurator":)"
        R"({"devBuildFilterSettings":{"typeFilter":4}}})");
    tessary::Log::Info("the logger exists before the configuration is loaded");
    tessary::LoggerConfiguratorService service;
    // Nothing has been loaded yet, so there are no settings to expose; the service must cope with
    // that and return null.
    EXPECT_EQ(service.LoggerOutputConfig(), nullptr);
    (void)tessary::ConfigTools::LoadConfig();

    bool succeeded = false;
    service.InitializationSucceeded().Add([&] { succeeded = true; });
    service.Initialize();
    EXPECT_TRUE(succeeded);
    const auto config = service.LoggerOutputConfig();
    ASSERT_NE(config, nullptr);
    // The service hands out the same object that the loader gave the logger, not a copy of it.
    EXPECT_EQ(config, tessary::LoggerConfiguratorOutputLoader::Active()->CurrentConfig());
    EXPECT_EQ(config->TypeFilter(), tessary::Severity::Error);
    tessary::Log::Warning("filtered out by the stored settings");
    EXPECT_FALSE(LogHas(Level::Warning, "filtered out by the stored settings"));

    bool deinitialized = false;
    // Also added before the call, because this service stops within Deinitialize without waiting
    // for a frame.
    service.Deinitialized().Add([&] { deinitialized = true; });
    service.Deinitialize();
    EXPECT_TRUE(deinitialized);
}

}  // namespace
