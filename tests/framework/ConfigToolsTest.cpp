/*
 * These tests take ConfigTools through cycles of load, patch, restart and reload, and after each
 * step compare the live configuration with what is kept between runs. A permanent patch leaves a
 * patch file, a counter-patch file and two preference entries, which belong together and are
 * checked as one saved state. The counter-patch is what undoes the previous patch before the next
 * one is merged, so most tests apply one patch after another and look for leftovers. Dropping the
 * cached configuration forces the next load to rebuild from the shipped document and the stored
 * files. The second fixture leaves the choice of document to each test.
 */
#include "framework/config/ConfigTools.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/config/FileSystem.h"
#include "framework/config/LoggerConfiguratorConfigNode.h"
#include "framework/logging/Log.h"
#include "framework/util/Application.h"
#include "framework/util/CryptographyUtility.h"
#include "tests/framework/ConfigTestFixture.h"
#include "tests/support/ConfigurationEquivalence.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using engine::LogLevel;
using testing_support::ConfigFixture;
using testing_support::FaultyFileSystem;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

// The field defaults differ from every value in the shipped document and the patches, so a value
// shows its source. For x, -1 means the key is absent, 0 that it came from Base and 1 that PatchA
// set it.
class PatchNode : public ConfigNode {
  public:
    std::int32_t x = -1;
    std::int32_t y = -1;
    std::string label = "default";
    [[nodiscard]] std::string_view Key() const override { return "node"; }
    // Ties each JSON key to a member. A key that is absent from the tree leaves its member at the
    // default, which is how the tests tell a removed entry from a restored one.
    static constexpr auto Fields() {
        return std::make_tuple(ConfigField("x", &PatchNode::x), ConfigField("y", &PatchNode::y),
                               ConfigField("label", &PatchNode::label));
    }
};

// Base has no "y" on purpose: undoing a patch that adds it must remove the key, not bring back an
// older value.
constexpr std::string_view Base = R"({"node":{"x":0,"label":"base"},"other":{"x":5}})";
// PatchA and PatchB touch different keys. When x goes back to 0 after PatchB, that can only come
// from undoing PatchA, because PatchB does not write x.
constexpr std::string_view PatchA = R"({"node":{"x":1}})";
constexpr std::string_view PatchB = R"({"node":{"y":2}})";

class ConfigToolsTest : public ConfigFixture {
  public:
    void SetUp() override {
        ConfigFixture::SetUp();
        ShipDocument(Base);
    }

    // Loads the configuration, or takes the cached one, and returns its "node" object. Patches
    // refresh that object in place, so a test may keep the pointer across ApplyPatch. After
    // RestartAndReload the node has to be fetched again, as the configuration is then rebuilt.
    std::shared_ptr<PatchNode> Node() {
        return ConfigTools::LoadConfig()->GetDeserializedPropertyTree<PatchNode>("node");
    }
    [[nodiscard]] std::string Pref(std::string_view key) { return E().Prefs().GetString(key); }
    [[nodiscard]] bool Saved(std::string_view name) const { return fs::exists(Stored(name)); }
    // Stands for a new run of the program. Stored files and preferences survive it, while the
    // cached configuration is dropped, so the next LoadConfig starts from the shipped document and
    // merges the saved patch again.
    void RestartAndReload() {
        Restart();
        ConfigTools::ResetConfigCache();
    }
    // The saved state is the one of `patch` exactly, or of no patch when it is empty.
    void ExpectSavedState(std::string_view patch) {
        // With no patch saved, both files and both preference entries must be gone together. A
        // single leftover would make the next start or the next patch work from half a state.
        if (patch.empty()) {
            EXPECT_FALSE(Saved(ConfigTools::LastPatchFileName));
            EXPECT_FALSE(Saved(ConfigTools::LastCounterPatchFileName));
            EXPECT_EQ(Pref(ConfigTools::LastPatchIdKey), "");
            EXPECT_EQ(Pref(ConfigTools::PatchedConfigHashKey), "");
            return;
        }
        EXPECT_EQ(ReadFileText(Stored(ConfigTools::LastPatchFileName)), patch);
        EXPECT_TRUE(Saved(ConfigTools::LastCounterPatchFileName));
        // The id is the MD5 of the patch text as given, so two patches that differ only in spacing
        // have different ids.
        EXPECT_EQ(Pref(ConfigTools::LastPatchIdKey), CryptographyUtility::MD5(patch));
        // Records the build the patch was saved under. A later load under another hash discards
        // the patch, as ANewShippedDocumentDiscardsTheSavedPatch shows.
        EXPECT_EQ(Pref(ConfigTools::PatchedConfigHashKey), ConfigTools::GetConfigHash());
        for (const auto& entry : fs::directory_iterator(DataDir())) {
            EXPECT_NE(entry.path().extension(), ".new") << "a half-saved file was left";
            EXPECT_NE(entry.path().extension(), ".tmp") << "a half-saved file was left";
        }
    }
};

// Follows x through the whole exchange: 0 as shipped, 1 under PatchA, and 0 again under PatchB,
// since a permanent patch replaces the previous one and is not stacked on it.
TEST_F(ConfigToolsTest, PatchAThenBUndoesAAndTheCounterPatchUndoesB) {
    const auto node = Node();
    int raised = 0;
    // One call is expected for each ApplyPatch, so 2 in all. A count of 3 would mean that
    // listeners saw the state between undoing PatchA and merging PatchB.
    node->UpdatedExternally.Add([&] { ++raised; });

    ConfigTools::ApplyPatch(PatchA, true);
    EXPECT_EQ(node->x, 1);
    // The counter-patch covers just the keys the patch touched, with their values from before: x
    // goes back to 0, and "label" is not mentioned.
    EXPECT_EQ(ReadFileText(Stored(ConfigTools::LastCounterPatchFileName)), R"({"node":{"x":0}})");
    ExpectSavedState(PatchA);

    ConfigTools::ApplyPatch(PatchB, true);
    EXPECT_EQ(raised, 2) << "undoing A and applying B is one refresh";
    EXPECT_EQ(node->x, 0) << "A is undone";
    EXPECT_EQ(node->y, 2);
    EXPECT_EQ(ReadFileText(Stored(ConfigTools::LastCounterPatchFileName)), R"({"node":{"y":null}})")
        << "y was absent from the shipped document";
    ExpectSavedState(PatchB);

    // The restarted values come from Base and the saved PatchB alone. If anything of PatchA had
    // stayed in the stored state, x would be 1 here.
    RestartAndReload();
    const auto restarted = Node();
    EXPECT_EQ(restarted->x, 0);
    EXPECT_EQ(restarted->y, 2);
    EXPECT_EQ(restarted->label, "base");

    // The counter-patch restores a value the shipped document has.
    ConfigTools::ApplyPatch(R"({"node":{"label":"patched"}})", true);
    EXPECT_EQ(ReadFileText(Stored(ConfigTools::LastCounterPatchFileName)),
              R"({"node":{"label":"base"}})");
    EXPECT_EQ(restarted->y, -1) << "B undone: y is absent again, the field's default";
    EXPECT_EQ(restarted->label, "patched");
}

// After any sequence of permanent patches and restarts, the live configuration is what a fresh
// start builds from the same stored state: undone entries are back as shipped, and keys the
// shipped document lacks are absent (not null).
TEST_F(ConfigToolsTest, LiveConfigurationAlwaysEqualsAFreshStartFromTheStoredState) {
    // Holds one entry of each JSON kind the merge has to handle: objects, a boolean, an array with
    // an object inside, a null and a plain number.
    constexpr std::string_view Shipped =
        R"({"node":{"x":0,"label":"base"},"other":{"x":5},"flag":true,"list":[1,{"a":2}],)"
        R"("nothing":null,"leaf":7})";
    // Marks a restart among the patch texts. Inside this test the name hides the fixture's
    // Restart(), so the loop goes through RestartAndReload().
    constexpr const char* Restart = "restart";
    // Each inner list runs from a clean state, and its steps build on one another. In the first,
    // "leaf" turns from 7 into an object, and the next patch must bring 7 back while adding "q".
    const std::vector<std::vector<const char*>> sequences = {
        // An object in place of a non-null leaf, then another patch: the leaf comes back.
        {R"({"leaf":{"a":1}})", R"({"q":1})", Restart, R"({"r":1})"},
        {R"({"node":{"x":{"deep":1}}})", R"({"node":{"y":2}})", Restart, R"({"other":{"x":6}})"},
        // Keys the shipped document lacks, at the top and nested.
        {R"({"fresh":{"a":1}})", R"({"fresh":{"b":2}})", R"({"node":{"z":null}})", "{}"},
        // A shipped null stays null.
        {R"({"nothing":{"a":1}})", R"({"nothing":3})", R"({"z":1})"},
        // Containers in and out of an object's place.
        {R"({"list":{"a":1}})", R"({"list":[3]})", R"({"node":[1]})", R"({"q":1})"},
        // Null over an object, then an object again.
        {R"({"node":null})", R"({"node":{"y":3}})", Restart, R"({"w":1})"},
        {R"({"node":{"label":null}})", Restart, R"({"node":{"label":"x"}})", R"({"other":[1]})",
         Restart, R"({"k":1})"},
        // A patch that replaces an object another patch merged into: its counter-patch holds
        // the whole shipped object, not only what the earlier patch touched.
        {R"({"node":{"y":2}})", R"({"node":null})", R"({"z":1})"},
        {R"({"node":{"y":2,"x":{"d":1}}})", R"({"node":[1]})", Restart, R"({"node":{"q":1}})",
         R"({"z":1})"},
        {R"({"leaf":{"a":1}})", R"({"leaf":{"b":2}})", R"({"leaf":{"c":{"d":3}}})", R"({"q":1})"},
        // A leaf over an object is refused by the merge; its undo must not break anything.
        {R"({"other":5})", R"({"flag":"text"})", R"({"flag":{"n":1}})", R"({"flag":null})",
         R"({"m":1})"},
    };
    for (const auto& sequence : sequences) {
        RestartAndReload();
        ShipDocument(Shipped);
        E().Prefs().DeleteAll();
        fs::remove(Stored(ConfigTools::LastPatchFileName));
        fs::remove(Stored(ConfigTools::LastCounterPatchFileName));
        // The cache is dropped a second time because the document, the preferences and the files
        // have all changed since the restart above. A configuration loaded in between would still
        // reflect the previous sequence.
        ConfigTools::ResetConfigCache();
        // Collects the steps taken so far, so a failure names the whole path that led to it and
        // not just the last patch.
        std::string trace;
        for (const char* step : sequence) {
            trace += std::string(" ") + step;
            SCOPED_TRACE(trace);
            // The comparison goes through string_view so that the characters are compared.
            // Comparing the two const char* values would compare addresses.
            if (std::string_view(step) == Restart)
                RestartAndReload();
            else
                ConfigTools::ApplyPatch(step, true);
            const auto live = ConfigTools::LoadConfig();
            // The reference tree is built anew from the shipped text and whatever is stored at
            // this moment. Doing this after each step ties a difference to the step that caused
            // it.
            const auto fresh = ConfigTools::LoadConfig(std::optional<std::string_view>(Shipped));
            const auto difference = testing_support::FirstDifference(live->Tree(), fresh->Tree());
            EXPECT_FALSE(difference.has_value())
                << "differs at " << difference.value_or("") << "\nlive:  " << live->Tree().ToJson()
                << "\nfresh: " << fresh->Tree().ToJson();
        }
    }
}

TEST_F(ConfigToolsTest, TheSamePermanentPatchTwiceChangesNothingTheSecondTime) {
    const auto node = Node();
    int raised = 0;
    node->UpdatedExternally.Add([&] { ++raised; });
    ConfigTools::ApplyPatch(PatchA, true);
    // Kept to show that the second call does not compute it again. Taken from the already patched
    // tree it would record x as 1, and the shipped 0 would be lost.
    const std::string counter = ReadFileText(Stored(ConfigTools::LastCounterPatchFileName));
    node->x = 77;  // a local change that a second application would overwrite
    ConfigTools::ApplyPatch(PatchA, true);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(node->x, 77);
    EXPECT_EQ(Count(LogLevel::Info, "New patch is identical to currently applied one"), 1u);
    EXPECT_EQ(ReadFileText(Stored(ConfigTools::LastCounterPatchFileName)), counter);
    ExpectSavedState(PatchA);
}

TEST_F(ConfigToolsTest, TheIdenticalPatchCheckGoesByTheStoredIdAndTheSavedFilesPresence) {
    // After PatchA is saved, the stored state is altered; applying PatchA again is "identical"
    // exactly when the stored id is PatchA's and "lastPatch.json" exists, whatever it holds.
    struct Case {
        // The flag decides both expectations at the end of the loop: an identical patch logs one
        // line and leaves x at 77, any other logs none and sets x to 1.
        const char* name;
        std::function<void(ConfigToolsTest&)> alter;
        bool identical;
    };
    const Case cases[] = {
        {"unchanged", [](ConfigToolsTest&) {}, true},
        {"the saved file holds another text",
         [](ConfigToolsTest& t) {
             // The id still matches and the file exists, so this counts as identical although the
             // text differs. Loading is stricter: there the text is checked against the id.
             WriteFileText(t.Stored(ConfigTools::LastPatchFileName), R"({"node":{"x":9}})");
         },
         true},
        {"the saved file is gone",
         [](ConfigToolsTest& t) { fs::remove(t.Stored(ConfigTools::LastPatchFileName)); }, false},
        {"no stored id",
         [](ConfigToolsTest& t) { t.E().Prefs().SetString(ConfigTools::LastPatchIdKey, ""); },
         false},
        {"the id of another patch",
         [](ConfigToolsTest& t) {
             t.E().Prefs().SetString(ConfigTools::LastPatchIdKey, CryptographyUtility::MD5(PatchB));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartAndReload();
        // Without this clean-up the patch saved by the previous case would be merged by Node()
        // below, and the first ApplyPatch could already count as identical.
        E().Prefs().DeleteAll();
        fs::remove(Stored(ConfigTools::LastPatchFileName));
        fs::remove(Stored(ConfigTools::LastCounterPatchFileName));
        ConfigTools::ResetConfigCache();
        const auto node = Node();
        ConfigTools::ApplyPatch(PatchA, true);
        ASSERT_EQ(node->x, 1);
        c.alter(*this);
        node->x = 77;  // a local change that applying the patch again would overwrite
        // Drops the lines of the first application, so the count below covers the second call
        // alone.
        Log().Clear();
        ConfigTools::ApplyPatch(PatchA, true);
        EXPECT_EQ(Count(LogLevel::Info, "New patch is identical to currently applied one"),
                  c.identical ? 1u : 0u);
        EXPECT_EQ(node->x, c.identical ? 77 : 1);
    }
}

// With false as the second argument the patch reaches the live node but neither the files nor the
// preferences, so x is 1 until the restart and 0 after it.
TEST_F(ConfigToolsTest, ATemporaryPatchChangesTheLiveConfigurationOnly) {
    ConfigTools::ApplyPatch(PatchA, false);
    EXPECT_EQ(Node()->x, 1);
    ExpectSavedState("");
    RestartAndReload();
    EXPECT_EQ(Node()->x, 0);
}

TEST_F(ConfigToolsTest, ANewShippedDocumentDiscardsTheSavedPatch) {
    ConfigTools::ApplyPatch(PatchA, true);
    RestartAndReload();
    EXPECT_EQ(Node()->x, 1) << "same build: the patch is applied again";

    RestartAndReload();
    // Set after the cache is dropped and before the next load, because that load compares the hash
    // with the one stored beside the patch. The restart above is the control: with the same hash,
    // the patch comes back.
    ConfigTools::SetConfigHashForTesting("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(Node()->x, 0);
    ExpectSavedState("");
}

// The three inputs are cut-off JSON, valid JSON that is not an object, and an empty text. PatchA
// is in place beforehand to show that a rejected patch does not undo the current one first: x
// stays 1 each time.
TEST_F(ConfigToolsTest, AnInvalidPatchIsReportedAndChangesNothing) {
    ConfigTools::ApplyPatch(PatchA, true);
    for (const std::string_view bad :
         {std::string_view("{\"node\":"), std::string_view("[1]"), std::string_view("")}) {
        ConfigTools::ApplyPatch(bad, true);
        EXPECT_EQ(Node()->x, 1);
        ExpectSavedState(PatchA);
    }
    EXPECT_EQ(Count(LogLevel::Error,
                    "Unable to apply patch. Invalid json format. Details in exception:\n"),
              3u);
}

// Stored files damaged between two starts: the error line, the shipped values, and a saved state
// that the next patch replaces cleanly.
TEST_F(ConfigToolsTest, DamagedStoredFilesFallBackToTheShippedDocument) {
    struct Case {
        const char* name;
        std::function<void(ConfigToolsTest&)> damage;
        const char* errorAtLoad;   // null: none
        const char* errorAtPatch;  // null: none
        // True for the counter-patch cases, since loading needs only the patch itself. The
        // counter-patch is first missed when the next patch has to undo this one.
        bool patchAppliedAtLoad;
    };
    const std::vector<Case> cases = {
        {"patch not JSON (id matching)",
         [](ConfigToolsTest& t) {
             // The id is made to match the broken text so that the id check passes and the JSON
             // parser has to reject it. Otherwise this would repeat the next case.
             WriteFileText(t.Stored(ConfigTools::LastPatchFileName), "{\"node\":{");
             t.E().Prefs().SetString(ConfigTools::LastPatchIdKey,
                                     CryptographyUtility::MD5("{\"node\":{"));
         },
         "Unable to apply patch. Invalid json format. Details in exception:", nullptr, false},
        {"patch changed after saving",
         [](ConfigToolsTest& t) {
             // This text is valid JSON, so only the recorded id can reject it. If it were merged,
             // x would be 9 where the test expects 0.
             WriteFileText(t.Stored(ConfigTools::LastPatchFileName), R"({"node":{"x":9}})");
         },
         "The saved patch does not match its recorded id", nullptr, false},
        {"patch file emptied",
         [](ConfigToolsTest& t) { WriteFileText(t.Stored(ConfigTools::LastPatchFileName), ""); },
         "The saved patch does not match its recorded id", nullptr, false},
        {"saving interrupted before the id was stored",
         [](ConfigToolsTest& t) { t.E().Prefs().SetString(ConfigTools::LastPatchIdKey, ""); },
         "The saved patch does not match its recorded id", nullptr, false},
        {"counter-patch missing",
         [](ConfigToolsTest& t) { fs::remove(t.Stored(ConfigTools::LastCounterPatchFileName)); },
         nullptr,
         "Can't load last patch's counter-patch. To prevent data corruption, merge won't happen!",
         true},
        {"counter-patch empty",
         [](ConfigToolsTest& t) {
             WriteFileText(t.Stored(ConfigTools::LastCounterPatchFileName), "");
         },
         nullptr, "Can't load last patch's counter-patch.", true},
        {"counter-patch not JSON",
         [](ConfigToolsTest& t) {
             WriteFileText(t.Stored(ConfigTools::LastCounterPatchFileName), "{\"node\"");
         },
         nullptr, "Can't load last patch's counter-patch.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartAndReload();
        // The previous case ends with PatchB saved. Removing its file keeps that patch from being
        // loaded ahead of PatchA.
        fs::remove_all(Stored(ConfigTools::LastPatchFileName));
        ConfigTools::ApplyPatch(PatchA, true);
        RestartAndReload();
        c.damage(*this);
        Log().Clear();

        const auto node = Node();
        EXPECT_EQ(node->x, c.patchAppliedAtLoad ? 1 : 0);
        if (c.errorAtLoad)
            EXPECT_TRUE(LogHas(LogLevel::Error, c.errorAtLoad));
        else
            EXPECT_EQ(Log().Count(LogLevel::Error), 0u);

        // Without a usable counter-patch PatchA cannot be undone, so PatchB is not merged either
        // and the saved state is dropped. That leaves nothing to undo for the second attempt. x is
        // checked only after the restart, when the configuration is built from the shipped
        // document and PatchB.
        ConfigTools::ApplyPatch(PatchB, true);
        if (c.errorAtPatch) {
            EXPECT_TRUE(LogHas(LogLevel::Error, c.errorAtPatch));
            EXPECT_EQ(node->y, -1) << "no merge";
            ExpectSavedState("");
            ConfigTools::ApplyPatch(PatchB, true);  // the next patch applies cleanly
        }
        EXPECT_EQ(node->y, 2);
        ExpectSavedState(PatchB);
        RestartAndReload();
        EXPECT_EQ(Node()->x, 0);
        EXPECT_EQ(Node()->y, 2);
    }
}

// The check of the saved patch must not depend on the document: even when that is corrupt or
// empty, the damaged patch is reported and its files and preferences are cleared.
TEST_F(ConfigToolsTest, ADamagedSavedPatchIsDroppedEvenWhenTheDocumentDoesNotLoad) {
    for (const std::string_view document : {std::string_view("{\"node\":"), std::string_view("")}) {
        SCOPED_TRACE(document);
        ShipDocument(Base);
        ConfigTools::ApplyPatch(PatchA, true);
        RestartAndReload();
        WriteFileText(Stored(ConfigTools::LastPatchFileName), R"({"node":{"x":9}})");
        ShipDocument(document);
        // Both outcomes are accepted here. The cut-off document makes LoadConfig throw, while the
        // empty one counts as missing and gives an empty configuration.
        try {
            static_cast<void>(ConfigTools::LoadConfig());
        } catch (const ConfigCorruptedError&) {
        }
        EXPECT_TRUE(LogHas(LogLevel::Error, "The saved patch does not match its recorded id"));
        ExpectSavedState("");
    }
}

TEST_F(ConfigToolsTest, AFullDiskKeepsTheSavedPatchAndStillAppliesTheNewOne) {
    ConfigTools::ApplyPatch(PatchA, true);
    const std::string counterA = ReadFileText(Stored(ConfigTools::LastCounterPatchFileName));
    for (const bool failSecondFile : {false, true}) {
        auto faulty = std::make_shared<FaultyFileSystem>();
        faulty->writeError = ENOSPC;
        // The first pass fails any write to a ".new" file, so saving stops at the first one. The
        // second pass fails only the patch's own ".new" file, after the other has been written.
        // Either way one failure is counted, so nothing more is tried after it.
        faulty->affects = [failSecondFile](const std::string& path) {
            return path.ends_with(failSecondFile ? "lastPatch.json.new" : ".new");
        };
        FileSystem::Set(faulty);
        ConfigTools::ApplyPatch(PatchB, true);
        EXPECT_EQ(faulty->failures, 1);
        EXPECT_TRUE(
            LogHas(LogLevel::Error, "Could not save patch on the disk because of I/O Exception"));
        EXPECT_EQ(Node()->y, 2) << "the patch is still applied";
        // Writing to ".new" files first leaves PatchA's files and preferences whole when a write
        // fails. Because the stored id is still PatchA's, the second pass can apply PatchB again
        // without it counting as identical.
        ExpectSavedState(PatchA);
        EXPECT_EQ(ReadFileText(Stored(ConfigTools::LastCounterPatchFileName)), counterA);
        FileSystem::Set(nullptr);
    }
    RestartAndReload();
    EXPECT_EQ(Node()->x, 1);
    EXPECT_EQ(Node()->y, -1);
}

TEST_F(ConfigToolsTest, AFailureWhileReplacingTheFilesDropsTheSavedPatch) {
    ConfigTools::ApplyPatch(PatchA, true);
    auto faulty = std::make_shared<FaultyFileSystem>();
    faulty->renameError = EIO;
    // Here the writes succeed and the rename onto the final name fails. At that point the two
    // files may belong to different patches, so the whole saved state is dropped instead of being
    // kept as in the full-disk test, and the restart shows neither patch.
    faulty->affects = [](const std::string& path) { return path.ends_with("lastPatch.json"); };
    FileSystem::Set(faulty);
    ConfigTools::ApplyPatch(PatchB, true);
    FileSystem::Set(nullptr);
    EXPECT_TRUE(
        LogHas(LogLevel::Error, "Could not save patch on the disk because of I/O Exception"));
    EXPECT_EQ(Node()->y, 2);
    ExpectSavedState("");
    RestartAndReload();
    EXPECT_EQ(Node()->x, 0);
    EXPECT_EQ(Node()->y, -1);
}

// A fixture of its own so that no test starts from Base: the first one reads the document that
// really ships, the others supply their own.
class ConfigToolsDocumentTest : public ConfigFixture {};

TEST_F(ConfigToolsDocumentTest, LoadsTheShippedDocumentOnceAndKnowsItsBuildHash) {
    const std::string shipped =
        ReadFileText(E().GetResources().Locate(ConfigTools::ConfigResourcePath).value());
    EXPECT_EQ(ConfigTools::GetConfigHash(), CryptographyUtility::MD5(shipped))
        << "the build records the MD5 of resources/Core/config.json";
    const auto config = ConfigTools::LoadConfig();
    // Compares the shared pointers, so this shows that the second call returns the cached object
    // and not an equal copy.
    EXPECT_EQ(ConfigTools::LoadConfig(), config);
    EXPECT_TRUE(ConfigTools::IsConfigFileUnchanged());
    EXPECT_TRUE(ConfigTools::ValidateHash(shipped));
    EXPECT_NE(config->Tree().FindSubTree("CoreAssets"), nullptr);
    const auto logger = config->GetConfigNode<LoggerConfiguratorConfigNode>();
    EXPECT_EQ(logger->ToLoggerConfig(), LoggerConfig{})
        << "the shipped logger node holds the defaults";
    EXPECT_FALSE(LogHas(LogLevel::Info, "Could not find property tree data"));

    ConfigTools::SetConfigHashForTesting("ffffffffffffffffffffffffffffffff");
    // Passing true builds a new configuration despite the cache, hence a different pointer.
    EXPECT_NE(ConfigTools::LoadConfig(true), config);
    EXPECT_FALSE(ConfigTools::IsConfigFileUnchanged());
}

// An empty document counts as missing. That gives a warning and an empty tree, where a malformed
// one raises an error, and nodes still deserialize to their defaults.
TEST_F(ConfigToolsDocumentTest, AMissingDocumentGivesAnEmptyConfiguration) {
    ShipDocument("");
    const auto config = ConfigTools::LoadConfig();
    EXPECT_TRUE(LogHas(LogLevel::Warning, "Local config not found"));
    EXPECT_TRUE(config->Tree().Empty());
    EXPECT_EQ(config->GetDeserializedPropertyTree<PatchNode>("node")->x, -1);
}

TEST_F(ConfigToolsDocumentTest, ACorruptDocumentIsReportedToTheCallerThenDefaults) {
    ShipDocument("{\"node\":{\"x\":3,}");
    EXPECT_THROW(static_cast<void>(ConfigTools::LoadConfig()), ConfigCorruptedError);
    EXPECT_TRUE(LogHas(LogLevel::Error, "Corrupted config file. Check config.json."));
    // Only the first load throws. The next one returns an empty configuration that can be used and
    // patched: the node shows -1 before the patch and 4 after it.
    const auto config = ConfigTools::LoadConfig();
    EXPECT_TRUE(config->Tree().Empty());
    EXPECT_EQ(config->GetDeserializedPropertyTree<PatchNode>("node")->x, -1);
    ConfigTools::ApplyPatch(R"({"node":{"x":4}})", true);
    EXPECT_EQ(config->GetDeserializedPropertyTree<PatchNode>("node")->x, 4);
}

TEST_F(ConfigToolsDocumentTest, PackageFileIsPreferredWhenAsked) {
    const fs::path package = DataDir() / "package";
    // The value 42 occurs in no other document, so reading it back proves that the package's file
    // was used. With false, LoadConfigText still returns the bundled resource.
    WriteFileText(package / "Core" / "config.json", R"({"node":{"x":42}})");
    Application::SetStreamingAssetsPath(package.string());
    const auto fromFile = ConfigTools::LoadConfigFromFile();
    EXPECT_EQ(fromFile->GetDeserializedPropertyTree<PatchNode>("node")->x, 42);
    EXPECT_EQ(ConfigTools::LoadConfigText(false),
              ReadFileText(E().GetResources().Locate(ConfigTools::ConfigResourcePath).value()));
}

TEST_F(ConfigToolsDocumentTest, TheLoggerFollowsTheStoredNode) {
    Application::SetIsDevelopmentBuild(false);  // release: warnings and errors only
    ShipDocument(R"({"other":{}})");
    static_cast<void>(ConfigTools::LoadConfig());
    Log::Info("probe one");
    Log::Warning("probe two");
    EXPECT_FALSE(LogHas(LogLevel::Info, "probe one"));
    EXPECT_TRUE(LogHas(LogLevel::Warning, "probe two"));

    // The patch replaces the logger's release filter in the running program. The Info line dropped
    // before now gets through without a restart or a reload, and since the patch is temporary
    // nothing is saved.
    ConfigTools::ApplyPatch(
        R"({"Tessary.FilteredLoggerConfigurator.LoggerConfiguratorConfigNode, LoggerConfigurator":)"
        R"({"releaseBuildFilterSettings":{"typeFilter":7}}})",
        false);
    Log::Info("probe three");
    EXPECT_TRUE(LogHas(LogLevel::Info, "probe three"));
}

}  // namespace
}  // namespace tessary
