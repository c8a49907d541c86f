// The SDK glue: review mode from remote "REVIEW_MODE" against the application version, the
// play timer and the launch count across restarts, once per run however often "Main" loads,
// and the banner a second after the ads start.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "game/ads/AdManager.h"
#include "game/ads/AnalyticsManager.h"
#include "game/ads/SDKManager.h"
#include "sdk/Ravelin.h"
#include "tests/game/AdsFixture.h"

namespace {

using zoofold::AdManager;
using zoofold::SDKManager;

// Holds the steps shared by the glue tests: adding the component, reading a stored count, and
// counting one analytics event.
class SDKManagerTest : public game_test::AdsFixture {
  protected:
    SDKManager& AddGlue() { return E().CreateObject("SDKManager").AddComponent<SDKManager>(); }
    // The default of -1 tells a key that was never written from a stored 0.
    std::int64_t StoredInt(const char* key) { return E().Prefs().GetInt(key, -1); }
    static int FirstLoads() {
        int n = 0;
        for (const auto& e : zoofold::AnalyticsManager::SentEvents()) n += e.name == "First_Load";
        return n;
    }
};

// The comparison is tested as a plain function of two texts, without an engine. An empty optional
// means that one of the texts is no version, and the error then names it.
TEST(ReviewModeForTest, ComparesDottedVersionsPartByPart) {
    struct Case {
        const char* app;
        const char* review;
        std::optional<bool> on;
        const char* named;  // the value the error names
    };
    // Parts compare as numbers, so "1.10" is above "1.9" and "01.4" equals "1.4". A missing part
    // ranks below a written 0: "1.4" does not reach "1.4.0", while "1.4.0" does reach "1.4". Two
    // to four parts are accepted, so "1" and "1.2.3.4.5" are both refused. The "1" row looks for
    // the value with its quotes, because a bare 1 would also be found inside "1.0".
    const Case cases[] = {
        {"1.4.0", "1.4.0", true, ""},
        {"1.5", "1.4.0", true, ""},
        {"1.3.9", "1.4.0", false, ""},
        {"1.4", "1.4.0", false, ""},
        {"1.4.0", "1.4", true, ""},
        {"1.10", "1.9", true, ""},
        {"2.0.0.1", "2.0.0", true, ""},
        {"0.1.0", "0.1.0.0", false, ""},
        {"01.4", "1.4", true, ""},
        {"1.4.0", "1.x", std::nullopt, "1.x"},
        {"1.4.0", "1..4", std::nullopt, "1..4"},
        {"1.4.0", "1.2.3.4.5", std::nullopt, "1.2.3.4.5"},
        {"1.4.0", ".5", std::nullopt, ".5"},
        {"1.4.0", "1.-1", std::nullopt, "1.-1"},
        {"1.4.0", " 1.4", std::nullopt, " 1.4"},
        {"1.4.0", "1.99999999999", std::nullopt, "1.99999999999"},
        {"beta", "1.0", std::nullopt, "beta"},
        {"1", "1.0", std::nullopt, "\"1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.app) + " vs " + c.review);
        std::string error;
        EXPECT_EQ(SDKManager::ReviewModeFor(c.app, c.review, &error), c.on);
        if (c.on)
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

TEST_F(SDKManagerTest, ReviewModeFromTheRemoteValue) {
    struct Case {
        const char* app;
        const char* remote;
        bool on;
        engine::LogLevel level;
        const char* line;  // empty: no review-mode line
    };
    // The mode is on when the application version is at least the remote one, and the line logs
    // the remote version either way. For values that are no version the mode stays off, and the
    // error names the side that could not be read.
    const Case cases[] = {
        {"0.1.0", "0.1.0", true, engine::LogLevel::Info, "Review mode: 0.1.0"},
        {"0.2", "0.1.0", true, engine::LogLevel::Info, "Review mode: 0.1.0"},
        {"0.1.0", "0.2", false, engine::LogLevel::Info, "Review mode: 0.2"},
        {"0.1.0", "", false, engine::LogLevel::Info, ""},
        {"0.1.0", "7", false, engine::LogLevel::Info, ""},
        {"0.1.0", "1.x.0", false, engine::LogLevel::Error, "\"REVIEW_MODE\" value \"1.x.0\""},
        {"dev", "0.1", false, engine::LogLevel::Error, "application version \"dev\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.app) + " vs " + c.remote);
        StartWith({{"REVIEW_MODE", c.remote}});
        E().App().SetVersion(c.app);
        AddGlue();
        Settle(0.1);
        EXPECT_EQ(SDKManager::reviewMode(), c.on);
        bool logged = false;
        // The search is for "Review mode" in exactly this case, so a message that mentions the
        // "REVIEW_MODE" key does not count. Rows with an empty line rest on this flag, and their
        // level is not used.
        for (const auto& entry : Log().Entries())
            logged = logged || entry.message.find("Review mode") != std::string::npos;
        if (*c.line)
            EXPECT_TRUE(LogHas(c.level, c.line));
        else
            EXPECT_FALSE(logged);
    }
}

TEST_F(SDKManagerTest, ReviewModeWaitsForTheRemoteValue) {
    platform::Sandbox sandbox;
    sandbox.remoteConfig.values = {{"REVIEW_MODE", "0.0.1"}};
    sandbox.remoteConfig.latencySeconds = 1.5;
    D().Configure(sandbox);
    ConsentGiven();
    Start();
    AddGlue();
    // The value takes 1.5 s to load, so at 1.2 s the mode must still be off. The second wait
    // reaches 2.7 s, which leaves room for a poll after the load.
    Settle(1.2);
    EXPECT_FALSE(SDKManager::reviewMode()) << "not loaded yet";
    Settle(1.5);
    EXPECT_TRUE(SDKManager::reviewMode()) << "found at the next poll";
}

TEST_F(SDKManagerTest, PlayTimeAndLaunchesCountAcrossRestartsOncePerRun) {
    StartWith({});
    // Starting from 10 shows that the timer adds to the value already there: three counted seconds
    // make 13.
    AdManager::SetTimeFromLastInterstitial(10);
    AddGlue();
    EXPECT_EQ(E().GetTime().TargetFrameRate(), SDKManager::FrameRate);
    EXPECT_EQ(sdk->Calls("start"), (std::vector<std::string>{"start"}));
    Settle(0.95);
    EXPECT_EQ(StoredInt(SDKManager::TimeInGameKey), -1) << "the first second is counted at 1 s";
    // The run is now 3.05 s old, so seconds 1, 2 and 3 have been counted. The extra 0.05 s keeps
    // the check clear of the tick itself.
    Settle(2.1);
    EXPECT_EQ(StoredInt(SDKManager::TimeInGameKey), 3);
    EXPECT_EQ(AdManager::timeFromLastInterstitial(), 13);
    EXPECT_EQ(StoredInt(SDKManager::TimesPlayedKey), 1);
    EXPECT_EQ(FirstLoads(), 1);

    // "Main" loaded again makes a second glue: it stays inert, and nothing counts twice.
    SDKManager& first = *SDKManager::Instance();
    AddGlue();
    // One more second must add one to the stored 3. Two working glues would have added two.
    Settle(1.0);
    EXPECT_EQ(StoredInt(SDKManager::TimeInGameKey), 4);
    EXPECT_EQ(StoredInt(SDKManager::TimesPlayedKey), 1);
    EXPECT_EQ(SDKManager::Instance(), &first);
    EXPECT_EQ(sdk->Calls("start").size(), 1u);

    // A second launch goes on from the stored counts and sends no First_Load.
    Restart();
    // The test needs a fake for the new run, so the pointer is replaced before the start.
    sdk = game_test::FakeAdsSdk::Install();
    Start();
    AddGlue();
    // Two whole seconds pass in this run, and the stored 4 becomes 6.
    Settle(2.05);
    EXPECT_EQ(StoredInt(SDKManager::TimeInGameKey), 6);
    EXPECT_EQ(StoredInt(SDKManager::TimesPlayedKey), 2);
    EXPECT_EQ(FirstLoads(), 0);
}

TEST_F(SDKManagerTest, BannerASecondAfterTheAdsStart) {
    struct Case {
        const char* review;
        bool shown;
    };
    // With "0.0.1" the review mode is on and no banner may come. The empty value leaves it off.
    for (const Case c : {Case{"", true}, Case{"0.0.1", false}}) {
        SCOPED_TRACE(c.review);
        StartWith({{"REVIEW_MODE", c.review}});
        AddGlue();
        Settle(2.0);
        EXPECT_TRUE(sdk->Calls("banner").empty()) << "the ads have not started";
        // The flag is set before the event is raised, so a listener that asks the SDK already
        // finds it started.
        sdk->initialized = true;
        ravelin::Ravelin::InitializationStartEvent().Raise();
        // The check at 0.9 s comes before the one-second delay ends, and the next one at 1.1 s
        // comes after it. Together they pin the delay from both sides.
        Settle(0.9);
        EXPECT_TRUE(sdk->Calls("banner").empty());
        Settle(0.2);
        EXPECT_EQ(sdk->Calls("banner").size(), c.shown ? 1u : 0u);
    }
    // Ads already started when the glue starts: the banner a second later.
    StartWith({});
    sdk->initialized = true;
    AddGlue();
    Settle(1.2);
    EXPECT_EQ(sdk->Calls("banner").size(), 1u);
}

}  // namespace
