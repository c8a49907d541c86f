// The game's typed reads of remote configuration: texts, booleans, integers and floats against
// the loaded values, found whenever the key exists, and nothing before the service is ready.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ads/RemoteConfigManager.h"
#include "tests/game/AdsFixture.h"

namespace {

using zoofold::RemoteConfigManager;
using zoofold::RemoteParameter;

// One set of values serves the reads of all four types: words in mixed case, whole numbers with a
// sign or blanks, a fraction, a word that is no number, an empty text, and a number too large for
// an int.
class RemoteConfigManagerTest : public game_test::AdsFixture {
  protected:
    void SetUp() override {
        AdsFixture::SetUp();
        StartWith({{"t", "True"},
                   {"f", "FALSE"},
                   {"one", "1"},
                   {"n", "42"},
                   {"neg", "-7"},
                   {"plus", "+3"},
                   {"blanks", " 12 "},
                   {"fl", "2.5"},
                   {"bad", "abc"},
                   {"empty", ""},
                   {"huge", "99999999999"}});
    }
};

TEST_F(RemoteConfigManagerTest, TypedReads) {
    struct Text {
        const char* key;
        RemoteParameter<std::string> expected;
    };
    // An existing key with an empty value counts as found yet still gives the caller's default, so
    // the flag and the value are compared together.
    for (const Text& c : {Text{"t", {true, "True"}}, Text{"empty", {true, "dflt"}},
                          Text{"missing", {false, "dflt"}}}) {
        EXPECT_EQ(RemoteConfigManager::GetParameter(c.key, "dflt"), c.expected) << c.key;
    }
    struct Bool {
        const char* key;
        bool defaultValue;
        RemoteParameter<bool> expected;
    };
    // Letter case does not matter for "True" and "FALSE". "1" is not read as true: it falls back
    // to the default, which is false in that row so that a numeric reading would show.
    for (const Bool& c :
         {Bool{"t", false, {true, true}}, Bool{"f", true, {true, false}},
          Bool{"one", false, {true, false}}, Bool{"bad", true, {true, true}},
          Bool{"empty", true, {true, true}}, Bool{"missing", true, {false, true}}}) {
        EXPECT_EQ(RemoteConfigManager::GetParameter(c.key, c.defaultValue), c.expected) << c.key;
    }
    struct Int {
        const char* key;
        RemoteParameter<int> expected;
    };
    // The whole text has to be an integer, though blanks around it and a plus sign are accepted.
    // "2.5" gives the default 9 rather than 2, and 99999999999, beyond a 32-bit int, gives 9
    // rather than a wrapped number.
    for (const Int& c : {Int{"n", {true, 42}}, Int{"neg", {true, -7}}, Int{"plus", {true, 3}},
                         Int{"blanks", {true, 12}}, Int{"fl", {true, 9}}, Int{"bad", {true, 9}},
                         Int{"huge", {true, 9}}, Int{"t", {true, 9}}, Int{"missing", {false, 9}}}) {
        EXPECT_EQ(RemoteConfigManager::GetParameter(c.key, 9), c.expected) << c.key;
    }
    struct Float {
        const char* key;
        RemoteParameter<float> expected;
    };
    for (const Float& c :
         {Float{"fl", {true, 2.5f}}, Float{"n", {true, 42.0f}}, Float{"neg", {true, -7.0f}},
          Float{"bad", {true, 1.5f}}, Float{"missing", {false, 1.5f}}}) {
        EXPECT_EQ(RemoteConfigManager::GetParameter(c.key, 1.5f), c.expected) << c.key;
    }
    // This read takes no default and does no conversion, so the number comes back as its raw text.
    EXPECT_EQ(RemoteConfigManager::GetRemoteParameter("fl"),
              (RemoteParameter<std::string>{true, "2.5"}));
}

TEST_F(RemoteConfigManagerTest, NothingIsFoundBeforeTheServiceIsReady) {
    // A fresh engine: loaded values exist only once the client has started and fetched.
    Restart();
    EXPECT_FALSE(RemoteConfigManager::IsRemoteConfigReady());
    // The key is reported as not found, so a caller can tell this default from a loaded value.
    EXPECT_EQ(RemoteConfigManager::GetParameter("n", 5), (RemoteParameter<int>{false, 5}));
    RemoteConfigManager::Init();  // no service yet: stays not ready
    EXPECT_FALSE(RemoteConfigManager::isFirebaseRemoteConfigReady());

    platform::Sandbox sandbox;
    sandbox.remoteConfig.values = {{"n", "42"}};
    D().Configure(sandbox);
    Start();
    int raised = 0;
    // The listener is added before Init, so the report cannot slip past it, and the count also
    // shows a report raised twice.
    RemoteConfigManager::onRemoteConfigFetched().Add([&] { ++raised; });
    RemoteConfigManager::Init();  // before the client has started: waits for its report
    EXPECT_FALSE(RemoteConfigManager::IsRemoteConfigReady());
    Settle(1.0);
    EXPECT_TRUE(RemoteConfigManager::IsRemoteConfigReady());
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(RemoteConfigManager::GetParameter("n", 5), (RemoteParameter<int>{true, 42}));
}

}  // namespace
