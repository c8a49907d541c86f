// Application values captured from the engine, type lookup by name, and spreadsheet sources.
#include <gtest/gtest.h>

#include "framework/util/Application.h"
#include "framework/util/GoogleSheetsCache.h"
#include "framework/util/ReflectionUtility.h"
#include "tests/support/EngineFixture.h"

namespace {

using tessary::Application;

class ApplicationUtilityTest : public testing_support::EngineFixture {};

// Shows that Application keeps its own copy of the engine's values: a change made in the engine
// afterwards stays unseen until CacheRuntimeValues() is called.
TEST_F(ApplicationUtilityTest, ValuesAreCapturedOnceFromTheEngine) {
    auto& app = E().App();
    // Comes before the first Application getter, so the streaming path read below already has this
    // value.
    app.SetPackedFilesPath(DataDir() / "packed");
    EXPECT_EQ(Application::PersistentDataPath(), DataDir().string());
    EXPECT_EQ(Application::TemporaryCachePath(), (DataDir() / "cache").string());
    EXPECT_EQ(Application::StreamingAssetsPath(), (DataDir() / "packed").string());
    EXPECT_EQ(Application::DataPath(), app.DataPath().string());
    EXPECT_TRUE(Application::IsBatchMode());
    EXPECT_TRUE(Application::ApplicationIsPlaying());

    // Later engine changes are seen only after capturing again.
    app.SetPersistentDataPath(DataDir() / "moved");
    app.SetBatchMode(false);
    // Still the old path although the engine has moved; this is the check that tells a kept copy
    // from a live read.
    EXPECT_EQ(Application::PersistentDataPath(), DataDir().string());
    Application::CacheRuntimeValues();
    EXPECT_EQ(Application::PersistentDataPath(), (DataDir() / "moved").string());
    EXPECT_FALSE(Application::IsBatchMode());
}

// A setter replaces one value and leaves the others as captured; a restart of the engine drops the
// overrides.
TEST_F(ApplicationUtilityTest, SettersOverrideAndEachEngineStartsFresh) {
    Application::SetPersistentDataPath("/override/persistent");
    Application::SetTemporaryCachePath("/override/tmp");
    Application::SetIsDevelopmentBuild(false);
    Application::SetApplicationIsPlaying(false);
    EXPECT_EQ(Application::PersistentDataPath(), "/override/persistent");
    EXPECT_EQ(Application::TemporaryCachePath(), "/override/tmp");
    EXPECT_EQ(Application::DataPath(), E().App().DataPath().string());  // the others still captured
    EXPECT_FALSE(Application::IsDevelopmentBuild());
    EXPECT_FALSE(Application::ApplicationIsPlaying());
    // After this the paths and flags must come from the new engine, with nothing left of the
    // values set above.
    Restart();
    EXPECT_EQ(Application::PersistentDataPath(), DataDir().string());
    EXPECT_TRUE(Application::ApplicationIsPlaying());
#ifdef NDEBUG
    // The flag follows the build type, so the expectation has to be chosen by the preprocessor.
    EXPECT_FALSE(Application::IsDevelopmentBuild());
#else
    EXPECT_TRUE(Application::IsDevelopmentBuild());
#endif
}

// Looks types up by names of the form type, module, further parts. The calls are static and need
// no engine, hence a plain TEST without the fixture.
TEST(ReflectionUtilityTest, TypesByFullNameModuleAndFormerNames) {
    using tessary::ReflectionUtility;
    ReflectionUtility::RegisterType("apptest.Widget", "apptest_module");
    EXPECT_EQ(ReflectionUtility::GetTypeIncludingFormerNames("apptest.Widget")->moduleName,
              "apptest_module");
    // Spaces around the parts are trimmed, and the version part does not affect the match.
    EXPECT_TRUE(ReflectionUtility::GetTypeIncludingFormerNames(
        " apptest.Widget , apptest_module, Version=2.0"));
    // The type exists, but a module given in the name must match the registered one.
    EXPECT_FALSE(ReflectionUtility::GetTypeIncludingFormerNames("apptest.Widget, elsewhere"));
    EXPECT_FALSE(ReflectionUtility::GetTypeIncludingFormerNames("apptest.Gadget"));
    EXPECT_FALSE(ReflectionUtility::GetTypeIncludingFormerNames(""));
    ReflectionUtility::AddFormerTypeName("apptest.Widget", "legacy.Gadget");
    // The former name leads to the current type even though legacy_module is not the module it was
    // registered with.
    EXPECT_EQ(
        ReflectionUtility::GetTypeIncludingFormerNames("legacy.Gadget, legacy_module")->fullName,
        "apptest.Widget");
    EXPECT_EQ(ReflectionUtility::FormerNames("apptest.Widget"),
              (std::vector<std::string>{"legacy.Gadget"}));
    EXPECT_FALSE(ReflectionUtility::GetType("legacy.Gadget"));  // exact lookups ignore former names
}

// Names and guids are parallel lists: the index of the preferred name selects the guid.
TEST(GoogleSheetsCacheTest, PreferredSheetGuid) {
    using Names = std::optional<std::vector<std::string>>;
    struct Case {
        Names names;
        Names guids;
        const char* preferred;
        const char* expected;
    };
    // In the first row b occurs twice and the first match, index 1, gives g2. An unknown name or a
    // list that is not set gives an empty result, not an error.
    const Case cases[] = {
        {Names({"a", "b", "b"}), Names({"g1", "g2", "g3"}), "b", "g2"},
        {Names({"a", "b"}), Names({"g1"}), "b", ""},  // fewer guids
        {Names({"a"}), Names({"g1"}), "z", ""},
        {std::nullopt, Names({"g1"}), "a", ""},
        {Names({"a"}), std::nullopt, "a", ""},
        {Names({""}), Names({"g0"}), "", "g0"},
    };
    for (const auto& c : cases) {
        tessary::GoogleSheetsCache cache;
        cache.sheetsNames = c.names;
        cache.sheetsGuids = c.guids;
        cache.preferredSheet = c.preferred;
        EXPECT_EQ(cache.PreferredSheetGuid(), c.expected);
    }
}

}  // namespace
