// The game's analytics events: each wrapper's event and parameter, texts lower-cased with
// underscores, on to Firebase analytics, and events without parameters also to Facebook.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/ads/AnalyticsManager.h"
#include "game/ads/ZoofoldManagerAnalytics.h"
#include "tests/game/AdsFixture.h"

namespace {

using zoofold::AnalyticsManager;
using zoofold::ZoofoldManager;

class GameAnalyticsTest : public game_test::AdsFixture {};

// One started game serves all rows, so each row looks at the newest entry of the records and not
// at their totals.
TEST_F(GameAnalyticsTest, EveryGameEventWithItsParameter) {
    StartWith({});
    struct Case {
        std::function<void()> send;
        const char* event;
        const char* parameter;
        const char* value;
    };
    using A = ZoofoldManager::Analytics;
    // The last two columns hold the text as sent: "Red Panda" becomes "red_panda" and the number
    // 12 becomes "12". The final row shows that event and parameter names are converted as well,
    // "From Screen" to "from_screen".
    const std::vector<Case> cases = {
        {[] { A::TrackViewAnimal("Red Panda"); }, "view_animal", "animal", "red_panda"},
        {[] { A::TrackAnimalUnlocked("Lion"); }, "animal_unlocked", "animal", "lion"},
        {[] { A::TrackAnimalMerged("Ligle"); }, "animal_merged", "animal", "ligle"},
        {[] { A::TrackAnimalRV("Frog"); }, "animal_rv", "animal", "frog"},
        {[] { A::TrackLevelUp(12); }, "level_up", "level", "12"},
        {[] { A::TrackOnboardingStageComplete(0); }, "onboarding_stage_complete", "stage", "0"},
        {[] { A::TrackUseSkipPoint(2); }, "use_skip_point", "total_remaining", "2"},
        {[] { A::TrackEarnSkipPoints(5); }, "earn_skip_points", "total_remaining", "5"},
        {[] { A::TrackEvent("Shop Opened", "From Screen", "Main Menu"); }, "shop_opened",
         "from_screen", "main_menu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Counted before sending, so that before + 1 proves exactly one new call even if starting
        // the game or an earlier row logged some.
        const auto before = Recorded("firebase-analytics", "logEvent").size();
        c.send();
        const auto& sent = AnalyticsManager::SentEvents().back();
        EXPECT_EQ(sent.name, c.event);
        EXPECT_EQ(sent.data, (zoofold::EventParameters{{c.parameter, c.value}}));
        const auto logged = Recorded("firebase-analytics", "logEvent");
        ASSERT_EQ(logged.size(), before + 1);
        EXPECT_EQ(logged.back().arguments.value("name", ""), c.event);
        EXPECT_EQ(logged.back().arguments["parameters"].value(c.parameter, ""), c.value);
    }
    // The log line keeps the value as the caller wrote it, "Red Panda", while the event name in it
    // is already converted.
    EXPECT_TRUE(
        LogHas(engine::LogLevel::Info, "Tracking Event 'view_animal' data (animal:Red Panda)."));
    // Checked after the loop, so it covers every row as well as the start itself.
    EXPECT_TRUE(Recorded("facebook", "logAppEvent").empty())
        << "events with parameters stay off it";
}

TEST_F(GameAnalyticsTest, EventsWithoutParametersAlsoGoToFacebookOnceItHasStarted) {
    StartWith({});
    // Sent straight to the manager and not through the wrappers; the name arrives with its
    // capitals intact.
    AnalyticsManager::TrackEvent("First_Load", std::nullopt);
    const auto facebook = Recorded("facebook", "logAppEvent");
    ASSERT_EQ(facebook.size(), 1u);
    EXPECT_EQ(facebook[0].arguments.value("name", ""), "First_Load");
    // A missing value is passed on as JSON null and missing parameters as an empty collection, not
    // as zero or a placeholder.
    EXPECT_TRUE(facebook[0].arguments["valueToSum"].is_null());
    EXPECT_TRUE(facebook[0].arguments["parameters"].empty());
    EXPECT_EQ(Recorded("firebase-analytics", "logEvent").back().arguments.value("name", ""),
              "First_Load");

    // Before the framework has started, the event is kept and logged but reaches no vendor.
    Restart();
    AnalyticsManager::TrackEvent("First_Load", std::nullopt);
    // A size of 1 also shows that the restart began a new record, since the same event was already
    // sent above.
    EXPECT_EQ(AnalyticsManager::SentEvents().size(), 1u);
    // The vendor records start afresh with the restart too, otherwise the calls from the first
    // half would still be found here.
    EXPECT_TRUE(Recorded("facebook", "logAppEvent").empty());
    EXPECT_TRUE(Recorded("firebase-analytics", "logEvent").empty());
}

}  // namespace
