// Ravelin's local configuration, its parameter lookups and the stored session flags.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "sdk/Ravelin.h"
#include "tests/support/EngineFixture.h"

namespace {

using ravelin::Ravelin;
using RemoteMap = std::map<std::string, std::string>;

// Checks which source a parameter lookup answers from, and what the stored preferences change
// between runs. The helpers supply both sources: a function that exposes a map held by the
// fixture, and a configuration file in the test's data folder. Tests with their own configuration
// write it before their first call of Ravelin::Instance(), and the table tests call Restart()
// before each row so that rows do not share an instance. Preferences outlive Restart(), which the
// session tests rely on.
class RavelinParametersTest : public testing_support::EngineFixture {
  protected:
    // Serves `remote_` as the loaded remote configuration, or nothing when it is unset.
    void UseFakeRemote() {
        // The function reads remote_ on each call, so a test may assign the map after installing
        // the source. A null pointer means not loaded, which differs from a loaded map that lacks
        // the key. The function captures the fixture and returns a pointer into it, so neither may
        // be used once the fixture is gone.
        Ravelin::SetRemoteValuesSource(
            [this]() -> const RemoteMap* { return remote_ ? &*remote_ : nullptr; });
    }
    // Points the resources at a folder holding only the given configuration text (or none).
    void UseConfiguration(const std::optional<std::string>& text) {
        const std::filesystem::path root = DataDir() / "resources";
        std::filesystem::create_directories(root / "Android");
        // Without text the file is merely not written; one left by an earlier call in the same
        // folder stays. A row for the missing file therefore has to come before rows that write
        // one. The temporary stream closes at the end of the statement, so the text is on disk
        // before the root is switched.
        if (text) std::ofstream(root / "Android" / "AndroidConfiguration.xml") << *text;
        E().GetResources().SetRoot(root);
    }
    void Destroy() { E().Destroy(E().FindObject("Ravelin")); }

    std::optional<RemoteMap> remote_;
};

constexpr const char* LocalPlist =
    "<plist version=\"1.0\"><dict>"
    "<key>AppsFlyer_appId</key><string>app</string>"
    "<key>AppsFlyer_devKey</key><string>dev</string>"
    "<key>IronSource_id</key><string>is</string>"
    "<key>BannerRefreshTime</key><string>30</string>"
    "<key>appId</key><string>zoo-local</string>"
    "</dict></plist>";

TEST_F(RavelinParametersTest, RemoteWinsUnlessEmptyAndLocalStopsWhenDestroyed) {
    struct Case {
        const char* name;
        // Kept apart from an empty map: unset makes the source return null, while a map without
        // the key counts as loaded.
        std::optional<RemoteMap> remote;  // unset: remote configuration not loaded
        bool destroyed;
        std::string remoteValue, localValue, parameter;
    };
    // BannerRefreshTime is 30 locally. A remote 45 gives 45, while a remote empty text falls back
    // to 30. After destruction the local side answers with empty text, so the remote 45 still gets
    // through, but a remote empty text leaves nothing to fall back on.
    const Case cases[] = {
        {"remote not loaded", std::nullopt, false, "", "30", "30"},
        {"remote loaded without the key", RemoteMap{{"other", "1"}}, false, "", "30", "30"},
        {"remote empty", RemoteMap{{"BannerRefreshTime", ""}}, false, "", "30", "30"},
        {"remote set", RemoteMap{{"BannerRefreshTime", "45"}}, false, "45", "30", "45"},
        {"destroyed, remote set", RemoteMap{{"BannerRefreshTime", "45"}}, true, "45", "", "45"},
        {"destroyed, remote empty", RemoteMap{{"BannerRefreshTime", ""}}, true, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        UseConfiguration(LocalPlist);
        UseFakeRemote();
        // Takes effect although the source is already installed, because the source looks at
        // remote_ only when it is asked.
        remote_ = c.remote;
        ASSERT_NE(Ravelin::Instance(), nullptr);
        if (c.destroyed) {
            Destroy();
            // The instance has to be gone at once, without a frame in between, and the static
            // lookups below must still work without it.
            EXPECT_EQ(Ravelin::Instance(), nullptr);
        }
        EXPECT_EQ(Ravelin::GetRemoteParameter("BannerRefreshTime"), c.remoteValue);
        EXPECT_EQ(Ravelin::GetLocalParameter("BannerRefreshTime"), c.localValue);
        EXPECT_EQ(Ravelin::GetParameter("BannerRefreshTime"), c.parameter);
        // Neither LocalPlist nor a remote map has this key, so an unknown name must give empty
        // text in each row, also after destruction.
        EXPECT_EQ(Ravelin::GetParameter("absent"), "");
    }
}

TEST_F(RavelinParametersTest, DestroyedStaysDestroyedForTheRun) {
    UseConfiguration(LocalPlist);
    ASSERT_NE(Ravelin::Instance(), nullptr);
    EXPECT_EQ(Ravelin::GetAppId(), "zoo-local");
    Destroy();
    // Lets a frame pass first, so the refusal below is not just a matter of the old object still
    // being removed.
    Frames(1);
    // Even an explicit start is refused once the object was destroyed, and the local values stay
    // empty with it.
    Ravelin::StartRavelin();
    EXPECT_EQ(Ravelin::Instance(), nullptr);
    EXPECT_EQ(E().FindObject("Ravelin"), nullptr);
    EXPECT_EQ(Ravelin::GetAppId(), "");
}

TEST_F(RavelinParametersTest, BadConfigurationLeavesLocalParametersEmptyWithAWarning) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        // A fragment to look for in the log, not the whole message.
        const char* warning;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "is missing"},
        {"not a dictionary", "<plist><array><string>x</string></array></plist>",
         "root is not a dictionary"},
        {"damaged", "<plist><dict><key>appId</key><string>zoo", "is damaged"},
        {"missing vendor keys",
         "<plist><dict><key>appId</key><string>zoo</string>"
         "<key>IronSource_id</key><string>is</string></dict></plist>",
         "lacks \"AppsFlyer_devKey\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        UseConfiguration(c.text);
        Ravelin* ravelin = Ravelin::Instance();
        ASSERT_NE(ravelin, nullptr);
        EXPECT_TRUE(LogHas(engine::LogLevel::Warning, c.warning));
        // A dictionary that merely lacks vendor keys is still used, so IronSource_id reads "is"
        // despite the warning. In the other rows no local value may be available.
        EXPECT_EQ(Ravelin::GetLocalParameter("IronSource_id"),
                  std::string(c.name) == "missing vendor keys" ? "is" : "");
    }
}

TEST_F(RavelinParametersTest, ShippedConfigurationHasEveryVendorKey) {
    // No configuration is written here, so the values come from the resources the engine was set
    // up with.
    Ravelin* ravelin = Ravelin::Instance();
    ASSERT_NE(ravelin, nullptr);
    for (const char* key : {"appId", "AppsFlyer_appId", "AppsFlyer_devKey", "IronSource_id",
                            "initialize_after_remote_config", "wait_for_deeplink"})
        EXPECT_FALSE(Ravelin::GetLocalParameter(key).empty()) << key;
    // Passes only while no warning has these words, so it depends on the wording of the messages;
    // change both together.
    EXPECT_FALSE(LogHas(engine::LogLevel::Warning, "local configuration"));
}

TEST_F(RavelinParametersTest, FirstSessionOnlyOnTheFirstRunAndNoAdsStoredWhenPermanent) {
    ASSERT_NE(Ravelin::Instance(), nullptr);
    EXPECT_TRUE(Ravelin::Instance()->IsFirstSession());
    EXPECT_FALSE(Ravelin::Instance()->NoAds());
    Ravelin::DisableAds(false);
    EXPECT_TRUE(Ravelin::Instance()->NoAds());

    // Restart() keeps the preferences, so this is the second run: the first-session flag is spent,
    // and the ads switched off with false are back on.
    Restart();
    EXPECT_FALSE(Ravelin::Instance()->IsFirstSession());
    EXPECT_FALSE(Ravelin::Instance()->NoAds());  // not stored
    Ravelin::DisableAds(true);

    // Third run: DisableAds(true) was stored in the second one, so NoAds() holds from the start.
    Restart();
    EXPECT_FALSE(Ravelin::Instance()->IsFirstSession());
    EXPECT_TRUE(Ravelin::Instance()->NoAds());
}

TEST_F(RavelinParametersTest, DeeplinkWaitOnlyInTheFirstSessionWithTheFlag) {
    struct Case {
        const char* name;
        const char* entries;  // inside the dictionary
        bool firstSession;
        // Seconds to wait, or unset when there is no wait at all.
        std::optional<double> wait;
    };
    // The flag must be the upper-case text TRUE; "true" gives no wait. Without a usable time the
    // wait is 6 seconds. The whole text must be a number, so "3s" gives 6 and not 3. With both
    // spellings present, deeplink_wait_time wins, giving 1 rather than 3.
    const Case cases[] = {
        {"flag off", "<key>wait_for_deeplink</key><string>FALSE</string>", true, std::nullopt},
        {"flag lower case", "<key>wait_for_deeplink</key><string>true</string>", true,
         std::nullopt},
        {"later session",
         "<key>wait_for_deeplink</key><string>TRUE</string>"
         "<key>deeplink_wait_time</key><string>2</string>",
         false, std::nullopt},
        {"no time keys", "<key>wait_for_deeplink</key><string>TRUE</string>", true, 6.0},
        {"deeplink_wait_time",
         "<key>wait_for_deeplink</key><string>TRUE</string>"
         "<key>deeplink_wait_time</key><string>2.5</string>",
         true, 2.5},
        {"misspelt key only",
         "<key>wait_for_deeplink</key><string>TRUE</string>"
         "<key>deepling_wait_time</key><string>3</string>",
         true, 3.0},
        {"correct key wins",
         "<key>wait_for_deeplink</key><string>TRUE</string>"
         "<key>deeplink_wait_time</key><string>1</string>"
         "<key>deepling_wait_time</key><string>3</string>",
         true, 1.0},
        {"text that does not parse",
         "<key>wait_for_deeplink</key><string>TRUE</string>"
         "<key>deeplink_wait_time</key><string>abc</string>",
         true, 6.0},
        {"misspelt key does not parse",
         "<key>wait_for_deeplink</key><string>TRUE</string>"
         "<key>deepling_wait_time</key><string>3s</string>",
         true, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Written before the instance is first asked for. A run on an earlier row would otherwise
        // have used up the first session, as preferences survive Restart().
        E().Prefs().SetInt(Ravelin::FirstSessionKey, c.firstSession ? 1 : 0);
        UseConfiguration(std::string("<plist><dict>") + c.entries + "</dict></plist>");
        Ravelin* ravelin = Ravelin::Instance();
        ASSERT_NE(ravelin, nullptr);
        EXPECT_EQ(ravelin->IsFirstSession(), c.firstSession);
        EXPECT_EQ(ravelin->ShouldWaitBeforeIS(), c.wait);
    }
}

}  // namespace
