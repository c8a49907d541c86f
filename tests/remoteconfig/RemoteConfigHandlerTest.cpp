// Remote configuration through the registry on the simulated device: the framework diff under
// "CORE_CONFIG_DIFF" patches live nodes and survives a restart; a diff that does not parse or
// gives a node a value of the wrong kind changes neither the configuration nor the saved patch;
// a failed fetch, a fetch that never answers and an answer after the services stopped change
// nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "analytics/facebook/FacebookConfigNode.h"
#include "framework/config/ConfigTools.h"
#include "framework/threading/ThreadUtility.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"
#include "tests/privacy/ServicesFixture.h"

namespace {

using namespace tessary;
using Level = engine::LogLevel;

class RemoteConfigHandlerTest : public testing_support::ServicesFixture {
  protected:
    void Remote(const std::string& diff, bool failure = false, bool silent = false) {
        platform::Sandbox sandbox;
        if (!diff.empty()) sandbox.remoteConfig.values["CORE_CONFIG_DIFF"] = diff;
        sandbox.remoteConfig.failure = failure;
        sandbox.remoteConfig.neverAnswers = silent;
        D().Configure(sandbox);
    }
    std::shared_ptr<FacebookConfigNode> FacebookNode() {
        return Core::Config()->GetDeserializedPropertyTree<FacebookConfigNode>("facebook");
    }
    std::string SavedPatch() { return E().Prefs().GetString(ConfigTools::LastPatchIdKey); }
};

TEST_F(RemoteConfigHandlerTest, GoodDiffPatchesLiveNodesAndSurvivesARestart) {
    Remote(R"({"facebook": {"displayName": "Zoofold Remote"}})");
    Start();
    const auto node = FacebookNode();
    int updated = 0;
    node->UpdatedExternally.Add([&] { ++updated; });
    Settle(1.0);
    EXPECT_EQ(node->displayName, "Zoofold Remote");
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(Lines(Level::Info, "Core Config patched").size(), 1u);
    EXPECT_FALSE(SavedPatch().empty());

    // The next start applies the saved patch before any fetch.
    Restart();
    Remote("");
    Start();
    EXPECT_EQ(FacebookNode()->displayName, "Zoofold Remote");
}

TEST_F(RemoteConfigHandlerTest, BadDiffsLeaveConfigurationAndSavedPatchAsTheyWere) {
    Remote(R"({"facebook": {"displayName": "First"}})");
    Start();
    Settle(1.0);
    ASSERT_EQ(FacebookNode()->displayName, "First");
    const std::string saved = SavedPatch();

    const struct {
        const char* diff;
        const char* error;
    } cases[] = {
        {R"({"facebook": {"displayName": )", "Unable to apply patch. Invalid json format."},
        {R"({"facebook": {"cookie": "sometimes", "displayName": "Second"}})",
         "Unable to apply patch. Error while deserializing config for key facebook"},
        {R"({"consent": {"consentTypeViewConfigurations": "none"}})",
         "Unable to apply patch. Error while deserializing config for key consent"},
    };
    for (const auto& c : cases) {
        Restart();
        Remote(c.diff);
        Start();
        const auto node = FacebookNode();
        Settle(1.0);
        EXPECT_EQ(node->displayName, "First") << c.diff;
        EXPECT_TRUE(node->cookie) << c.diff;
        EXPECT_EQ(SavedPatch(), saved) << c.diff;
        EXPECT_EQ(Lines(Level::Error, c.error).size(), 1u) << c.diff;
    }
    // And the next start still applies the first patch.
    Restart();
    Remote("");
    Start();
    EXPECT_EQ(FacebookNode()->displayName, "First");
}

TEST_F(RemoteConfigHandlerTest, FailedOrSilentFetchesLeaveEverythingAndTheStartGoesOn) {
    Remote(R"({"facebook": {"displayName": "Never"}})", /*failure=*/true);
    Start();
    Settle(1.0);
    EXPECT_TRUE(Core::IsInitialized());
    EXPECT_EQ(Lines(Level::Error, "Downloading Firebase Remote Config failed.").size(), 1u);
    EXPECT_EQ(FacebookNode()->displayName, "Zoofold");
    EXPECT_FALSE(Core::GetService<IFirebaseRemoteConfigService>()->IsRemoteConfigLoaded());

    Restart();
    Remote(R"({"facebook": {"displayName": "Never"}})", false, /*silent=*/true);
    Start();
    Settle(5.0);
    EXPECT_TRUE(Core::IsInitialized());
    EXPECT_EQ(FacebookNode()->displayName, "Zoofold");
    EXPECT_TRUE(Lines(Level::Error).empty());
    EXPECT_TRUE(SavedPatch().empty());
}

TEST_F(RemoteConfigHandlerTest, AnswerAfterTheServicesStoppedChangesNothing) {
    Remote(R"({"facebook": {"displayName": "Late"}})");
    Start();
    Frames(1);
    Core::Deinitialize();
    Settle(1.0);
    // The frame host no longer pumps the main-thread queue: run what the platform queued.
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_TRUE(SavedPatch().empty());
    EXPECT_FALSE(Core::GetService<IFirebaseRemoteConfigService>()->IsRemoteConfigInitialized());
    EXPECT_TRUE(Lines(Level::Info, "Core Config patched").empty());
}

TEST_F(RemoteConfigHandlerTest, WaitingStartPatchesBeforeTheServicesRead) {
    EditConfig([](nlohmann::json& doc) { doc["servicesFacade"]["waitForRemoteConfig"] = true; });
    Remote(R"({"facebook": {"initializeAutomatically": false}})");
    Start();
    EXPECT_FALSE(Core::IsInitialized());
    EXPECT_EQ(Lines(Level::Info, "Waiting for config.").size(), 1u);
    Settle(1.0);
    ASSERT_TRUE(Core::IsInitialized());
    // The Facebook service read its node after the patch: it did not start the SDK.
    EXPECT_TRUE(Recorded("facebook", "init").empty());
}

TEST_F(RemoteConfigHandlerTest, LoadedMapIsTheRemoteValuesOverTheDefaults) {
    platform::Sandbox sandbox;
    sandbox.remoteConfig.values["REVIEW_MODE"] = "TRUE";
    D().Configure(sandbox);
    Start();
    auto* remote = Core::GetService<IFirebaseRemoteConfigService>();
    int loads = 0;
    remote->RemoteConfigLoadingSucceeded().Add([&](const RemoteConfigMap& values) {
        ++loads;
        EXPECT_EQ(&values, &remote->RemoteConfig());
    });
    Settle(1.0);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(remote->IsRemoteConfigInitialized());
    EXPECT_TRUE(remote->IsRemoteConfigLoaded());
    EXPECT_EQ(remote->RemoteConfig().at("REVIEW_MODE"), "TRUE");
    EXPECT_EQ(remote->RemoteConfig().at("TESTER_GUI_ON"), "FALSE");
}

}  // namespace
