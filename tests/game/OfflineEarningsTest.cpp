// Time away: the stored local time, the minimum and the cap, the moments of saving and checking,
// and the culture's date-and-time form read back.
#include <gtest/gtest.h>

#include <map>

#include <chrono>
#include <optional>
#include <regex>
#include <vector>

#include "framework/util/Culture.h"
#include "framework/util/CultureDateTime.h"
#include "game/offline/SimpleOfflineEarnings.h"
#include "game/offline/SimpleOfflineEarningsManager.h"
#include "tests/support/EngineFixture.h"

namespace {

using namespace std::chrono_literals;
using tessary::Culture;
using Clock = std::chrono::system_clock;
using zoofold::SimpleOfflineEarnings;
using zoofold::SimpleOfflineEarningsManager;

// 2026-12-25 10:20:30 UTC.
const Clock::time_point Start = Clock::time_point(1798194030s);

class OfflineEarningsTest : public testing_support::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Culture::SetCurrent(Culture("en-US"));
    }
    void TearDown() override {
        EngineFixture::TearDown();
        Culture::SetCurrent(Culture("en-US"));
    }
    // An earnings object on the test's clock that records what it reports.
    SimpleOfflineEarnings Make(std::vector<double>& reported) {
        SimpleOfflineEarnings earnings(E(), "Game");
        earnings.clock = [this] { return now; };
        earnings.onOfflineEarnings = [&reported](double hours) { reported.push_back(hours); };
        return earnings;
    }
    Clock::time_point now = Start;
};

TEST_F(OfflineEarningsTest, ReportsHoursAwayAboveTheMinimumAndCapped) {
    struct Case {
        const char* name;
        Clock::duration away;
        std::optional<double> reported;
    };
    const Case cases[] = {
        {"30 seconds: below the 36 s minimum", 30s, std::nullopt},
        {"40 seconds", 40s, 40.0 / 3600.0},
        {"2 hours", 2h, 2.0},
        {"3 days: capped at 12", 72h, 12.0},
        {"clock set back an hour", -1h, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> reported;
        SimpleOfflineEarnings earnings = Make(reported);
        now = Start;
        earnings.SaveOfflineTime();
        now = Start + c.away;
        earnings.CheckOfflineTime();
        if (c.reported) {
            ASSERT_EQ(reported.size(), 1U);
            EXPECT_NEAR(reported[0], *c.reported, 1e-6);
        } else {
            EXPECT_TRUE(reported.empty());
        }
        // The check stores the time it was made at, so an immediate second check finds nothing.
        EXPECT_EQ(E().Prefs().GetString("offlineTime-Game"),
                  tessary::FormatGeneralDateTime(Culture::Current(), now));
        earnings.CheckOfflineTime();
        EXPECT_EQ(reported.size(), c.reported ? 1U : 0U);
    }
}

TEST_F(OfflineEarningsTest, FirstCheckWithNothingStoredReportsNothingAndStoresTheTime) {
    std::vector<double> reported;
    SimpleOfflineEarnings earnings = Make(reported);
    earnings.CheckOfflineTime();
    EXPECT_TRUE(reported.empty());
    // en-US general form: the year in full and the seconds (the hour depends on the time zone).
    const std::string stored = E().Prefs().GetString("offlineTime-Game");
    EXPECT_TRUE(
        std::regex_match(stored, std::regex(R"(^12/2[456]/2026, \d{1,2}:\d{2}:30.+[AP]M$)")))
        << stored;
}

TEST_F(OfflineEarningsTest, UnreadableStoredTimeIsReplacedAndLogged) {
    std::vector<double> reported;
    SimpleOfflineEarnings earnings = Make(reported);
    // Written while the device had another culture.
    Culture::SetCurrent(Culture("de-DE"));
    earnings.SaveOfflineTime();
    const std::string german = E().Prefs().GetString("offlineTime-Game");
    Culture::SetCurrent(Culture("en-US"));
    now = Start + 2h;
    earnings.CheckOfflineTime();
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(LogHas(engine::LogLevel::Warning, "\"" + german + "\""));
    EXPECT_EQ(E().Prefs().GetString("offlineTime-Game"),
              tessary::FormatGeneralDateTime(Culture::Current(), now));

    E().Prefs().SetString("offlineTime-Game", "not a time");
    earnings.CheckOfflineTime();
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(LogHas(engine::LogLevel::Warning, "\"not a time\""));
}

TEST(CultureDateTimeTest, GeneralFormReadsBackToTheSecondInEachCulture) {
    const char* cultures[] = {"en-US", "en-GB", "de-DE", "fr-FR", "ja-JP", "ar-EG", "tr-TR", ""};
    const Clock::time_point time = Start + 123ms;
    std::map<std::string, std::string> texts;
    for (const char* name : cultures) {
        SCOPED_TRACE(name);
        const Culture culture(name);
        const std::string text = tessary::FormatGeneralDateTime(culture, time);
        ASSERT_FALSE(text.empty());
        texts[name] = text;
        // The year in full, in the culture's digits.
        EXPECT_TRUE(text.find("2026") != std::string::npos ||
                    text.find("\u0662\u0660\u0662\u0666") != std::string::npos)
            << text;
        const auto parsed = tessary::ParseGeneralDateTime(culture, text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, std::chrono::floor<std::chrono::seconds>(time));
    }
    EXPECT_FALSE(tessary::ParseGeneralDateTime(Culture("en-US"), ""));
    EXPECT_FALSE(tessary::ParseGeneralDateTime(Culture("en-US"), "12/25/2026, 10:20:30 AM tail"));
    EXPECT_FALSE(tessary::ParseGeneralDateTime(Culture("en-US"), "13/45/2026, 10:20:30 AM"));
    // Each culture keeps its own form however the cultures alternate, and a refused text leaves
    // the next read sound.
    for (auto it = std::rbegin(cultures); it != std::rend(cultures); ++it) {
        SCOPED_TRACE(*it);
        EXPECT_EQ(tessary::FormatGeneralDateTime(Culture(*it), time), texts[*it]);
        EXPECT_EQ(tessary::ParseGeneralDateTime(Culture(*it), texts[*it]),
                  std::chrono::floor<std::chrono::seconds>(time));
    }
}

class OfflineEarningsManagerTest : public OfflineEarningsTest {
  protected:
    SimpleOfflineEarningsManager& MakeManager() {
        auto& manager = E().CreateObject("Offline").AddComponent<SimpleOfflineEarningsManager>();
        manager.OfflineEarnings().clock = [this] { return now; };
        manager.onOfflineEarnings = [this](double hours) { reported.push_back(hours); };
        return manager;
    }
    std::vector<double> reported;
};

TEST_F(OfflineEarningsManagerTest, StoresUnderItsObjectNameAndChecksOnResumeAndFocus) {
    auto& manager = MakeManager();
    EXPECT_EQ(manager.OfflineEarnings().Key(), "offlineTime-Offline");
    Frames(1);
    // Focus changes in the first second are ignored; pause and resume are not.
    E().SetFocus(false);
    EXPECT_FALSE(E().Prefs().Get("offlineTime-Offline"));
    E().SetPaused(true);
    EXPECT_TRUE(E().Prefs().Get("offlineTime-Offline"));
    now += 2h;
    E().SetPaused(false);
    ASSERT_EQ(reported.size(), 1U);
    EXPECT_NEAR(reported[0], 2.0, 1e-6);
    E().SetFocus(true);
    EXPECT_EQ(reported.size(), 1U);  // ignored: still in the first second

    Seconds(1.1);
    EXPECT_TRUE(manager.CompletedFirstLaunch());
    // Back from the background: a resume and a focus gain; the second finds seconds only.
    E().SetPaused(true);
    E().SetFocus(false);
    now += 3h;
    E().SetPaused(false);
    now += 2s;
    E().SetFocus(true);
    ASSERT_EQ(reported.size(), 2U);
    EXPECT_NEAR(reported[1], 3.0, 1e-6);
}

TEST_F(OfflineEarningsManagerTest, QuitStoresTheTimeForTheNextRun) {
    MakeManager();
    Frames(1);
    now += 5min;
    E().Shutdown();
    EXPECT_EQ(E().Prefs().GetString("offlineTime-Offline"),
              tessary::FormatGeneralDateTime(Culture::Current(), now));
}

}  // namespace
