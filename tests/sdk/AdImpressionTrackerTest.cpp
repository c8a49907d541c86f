// The impression tracker's revenue side: the stored lifetime revenue, the milestone events of
// Firebase, AppsFlyer and Facebook, the impressions the provider feeds it and the records it
// queues.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/ads/IronSourceProvider.h"
#include "tests/sdk/RevenueFixture.h"

namespace {

using ravelin::AdImpressionTracker;
using Strings = std::vector<std::string>;

// The tests here work in a fixed order: store a revenue text if one is wanted, start the tracker
// with the remote values, feed it impressions, then let time run before reading the recorded SDK
// calls. Each of the three indexes counts how many milestones of its list are already passed, so
// it is also the position of the next one to report.
class AdImpressionTrackerTest : public testing_support::RevenueFixture {
  protected:
    // The indexes are worked out from this text when the tracker starts, so it has to be in place
    // before StartTracker. A test that changes it in mid-run restarts before looking at the
    // effect.
    void StoreRevenue(const std::string& text) {
        E().Prefs().SetString(AdImpressionTracker::LifetimeRevenueKey, text);
    }
};

// Firebase and AppsFlyer share one name format and Facebook has another. The first prints the
// milestone in its shortest form with the point turned into an underscore, so 1 gives over_1 and
// not over_1_0. The second has two decimals and a currency suffix, so 1.5 gives 1_50_usd.
TEST_F(AdImpressionTrackerTest, MilestoneNamesAndStoredRevenueTexts) {
    EXPECT_EQ(AdImpressionTracker::MilestoneEventName(0.1), "ad_revenue_over_0_1");
    EXPECT_EQ(AdImpressionTracker::MilestoneEventName(1), "ad_revenue_over_1");
    EXPECT_EQ(AdImpressionTracker::MilestoneEventName(0.7), "ad_revenue_over_0_7");
    EXPECT_EQ(AdImpressionTracker::FacebookEventName(0.1), "ad_revenue_0_10_usd");
    EXPECT_EQ(AdImpressionTracker::FacebookEventName(1.5), "ad_revenue_1_50_usd");
    EXPECT_EQ(AdImpressionTracker::FacebookEventName(50), "ad_revenue_50_00_usd");

    struct Case {
        const char* text;
        double value;
    };
    // Outer spaces, a leading or trailing sign, parentheses for a negative and an exponent are
    // accepted. A comma is dropped as a group separator, so 0,15 reads as 15 and not as 0.15. Text
    // that is not one complete number gives 0, and so do NaN, Infinity and values too large for a
    // double such as 1e999, which keeps a non-finite number out of the sum.
    const Case cases[] = {
        {"0.15", 0.15}, {" 2.5 ", 2.5},  {"1,234.5", 1234.5}, {"+3", 3},   {"(2)", -2},
        {"4-", -4},     {"1e-3", 0.001}, {".5", 0.5},         {"0", 0},    {"", 0},
        {"abc", 0},     {"1.2.3", 0},    {"0,15", 15},        {"NaN", 0},  {"Infinity", 0},
        {"1e999", 0},   {"12abc", 0},    {"--1", 0},          {"0x10", 0}, {"١٢", 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AdImpressionTracker::ParseRevenueText(c.text), c.value) << c.text;
}

// The examples of milestone reporting, each from a fresh install with a stored revenue.
TEST_F(AdImpressionTrackerTest, MilestonesReportedOnceInAscendingOrder) {
    // One row is one run: the first three counts are checked right after start-up, the last three
    // after all impressions. An index moves past a milestone whether or not an event goes out for
    // it, so AppsFlyer can rise from 0 to 3 with an empty event list.
    struct Case {
        const char* name;
        const char* stored;  // null: nothing stored
        std::optional<RemoteValues> remote;
        std::vector<double> impressions;
        int firebase, appsFlyer, facebook;  // indexes at start-up
        Strings firebaseEvents, appsFlyerEvents, facebookEvents;
        int purchases;
        int firebaseAfter, appsFlyerAfter, facebookAfter;
    };
    // An absent key counts as off, so the empty map turns both switches off. The other map spells
    // the value true and True, and both have to work. The switches gate the AppsFlyer events and
    // the Facebook purchases; Firebase and Facebook milestone events go out either way.
    const RemoteValues switchesOff{};
    const RemoteValues switchesOn{{"AF_TRACKING_IMPRESSION", "true"},
                                  {"FB_TRACKING_IMPRESSION", "True"}};
    // The row that stores 0.75 and adds 0.75 and 0.5 shows the limits at work: the sum goes to 1.5
    // and then to 2. Firebase has to exceed a milestone, so it reports 1 but not 2 and stops at
    // index 6. Facebook only has to reach it, so it reports 0.80, 0.90, 1.00, 1.50 and 2.00, and
    // the first three of these also log a purchase.
    const Case cases[] = {
        {"stored 0.15, then 0.06",
         "0.15",
         switchesOff,
         {0.06},
         1,
         0,
         1,
         {"ad_revenue_over_0_2"},
         {},
         {"ad_revenue_0_20_usd"},
         0,
         2,
         0,
         2},
        {"nothing stored: the 0 milestones count as passed",
         nullptr,
         switchesOn,
         {0.05},
         0,
         0,
         0,
         {},
         {},
         {},
         0,
         0,
         0,
         0},
        {"a milestone equal to the stored revenue counts as passed",
         "0.3",
         switchesOn,
         {},
         3,
         1,
         3,
         {},
         {},
         {},
         0,
         3,
         1,
         3},
        {"during play Firebase needs more, Facebook only reaches",
         "0.0",
         switchesOn,
         {0.1},
         0,
         0,
         0,
         {},
         {},
         {"ad_revenue_0_10_usd"},
         1,
         0,
         0,
         1},
        {"one large impression crosses many",
         nullptr,
         switchesOn,
         {1.2},
         0,
         0,
         0,
         {"ad_revenue_over_0_1", "ad_revenue_over_0_2", "ad_revenue_over_0_3",
          "ad_revenue_over_0_4", "ad_revenue_over_0_5", "ad_revenue_over_1"},
         {"ad_revenue_over_0_3", "ad_revenue_over_0_4", "ad_revenue_over_0_5",
          "ad_revenue_over_0_7", "ad_revenue_over_1"},
         {"ad_revenue_0_10_usd", "ad_revenue_0_20_usd", "ad_revenue_0_30_usd",
          "ad_revenue_0_40_usd", "ad_revenue_0_50_usd", "ad_revenue_0_60_usd",
          "ad_revenue_0_70_usd", "ad_revenue_0_80_usd", "ad_revenue_0_90_usd",
          "ad_revenue_1_00_usd"},
         10,
         6,
         5,
         10},
        {"purchases only up to one dollar; 2 reached is not exceeded",
         "0.75",
         switchesOn,
         {0.75, 0.5},
         5,
         4,
         7,
         {"ad_revenue_over_1"},
         {"ad_revenue_over_1"},
         {"ad_revenue_0_80_usd", "ad_revenue_0_90_usd", "ad_revenue_1_00_usd",
          "ad_revenue_1_50_usd", "ad_revenue_2_00_usd"},
         3,
         6,
         5,
         12},
        {"switches off: indexes advance, AppsFlyer and purchases stay silent",
         nullptr,
         switchesOff,
         {0.35, 0.2},
         0,
         0,
         0,
         {"ad_revenue_over_0_1", "ad_revenue_over_0_2", "ad_revenue_over_0_3",
          "ad_revenue_over_0_4", "ad_revenue_over_0_5"},
         {},
         {"ad_revenue_0_10_usd", "ad_revenue_0_20_usd", "ad_revenue_0_30_usd",
          "ad_revenue_0_40_usd", "ad_revenue_0_50_usd"},
         0,
         5,
         3,
         5},
        {"unparsable stored revenue counts as 0",
         "12abc",
         switchesOff,
         {0.15},
         0,
         0,
         0,
         {"ad_revenue_over_0_1"},
         {},
         {"ad_revenue_0_10_usd"},
         0,
         1,
         0,
         1},
        {"large revenue passes every list",
         nullptr,
         switchesOff,
         {60},
         0,
         0,
         0,
         {"ad_revenue_over_0_1", "ad_revenue_over_0_2", "ad_revenue_over_0_3",
          "ad_revenue_over_0_4", "ad_revenue_over_0_5", "ad_revenue_over_1", "ad_revenue_over_2"},
         {},
         {"ad_revenue_0_10_usd",  "ad_revenue_0_20_usd",  "ad_revenue_0_30_usd",
          "ad_revenue_0_40_usd",  "ad_revenue_0_50_usd",  "ad_revenue_0_60_usd",
          "ad_revenue_0_70_usd",  "ad_revenue_0_80_usd",  "ad_revenue_0_90_usd",
          "ad_revenue_1_00_usd",  "ad_revenue_1_50_usd",  "ad_revenue_2_00_usd",
          "ad_revenue_2_50_usd",  "ad_revenue_3_00_usd",  "ad_revenue_3_50_usd",
          "ad_revenue_4_00_usd",  "ad_revenue_4_50_usd",  "ad_revenue_5_00_usd",
          "ad_revenue_10_00_usd", "ad_revenue_20_00_usd", "ad_revenue_50_00_usd"},
         0,
         7,
         6,
         21},
    };
    // Each row needs a fresh install because the stored sum and the record of Firebase events
    // already logged both outlive a tracker. Without it, a milestone logged by one row would be
    // missing from the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshInstall();
        if (c.stored) StoreRevenue(c.stored);
        StartTracker(c.remote);
        AdImpressionTracker& tracker = Tracker();
        // Start-up moves the indexes past what the stored revenue covers without reporting
        // anything; the row with 0.3 stored and no impressions expects empty event lists.
        EXPECT_EQ(tracker.ActualFloor(), c.firebase);
        EXPECT_EQ(tracker.ActualAppsFlyerFloor(), c.appsFlyer);
        EXPECT_EQ(tracker.ActualFbFloor(), c.facebook);

        // Adding one impression at a time keeps the rounding close to that of the tracker's
        // running sum. The stored text goes through the tracker's own parser, so the row with
        // 12abc starts from 0.
        double expected = c.stored ? AdImpressionTracker::ParseRevenueText(c.stored) : 0.0;
        for (double revenue : c.impressions) {
            const nlohmann::json impression = Impression(revenue);
            tracker.TrackImpression(&impression, "IronSource", revenue);
            expected += revenue;
        }
        Settle(0.1);
        EXPECT_EQ(FirebaseEvents("ad_revenue_over_"), c.firebaseEvents);
        EXPECT_EQ(Names("appsflyer", "sendEvent"), c.appsFlyerEvents);
        Strings facebook = Names("facebook", "logAppEvent");
        // rfind with start 0 returns 0 when the name begins with the prefix and npos otherwise. As
        // a condition 0 is false and npos is true, so this removes the names without the prefix
        // and keeps the milestone events.
        std::erase_if(facebook, [](const std::string& n) { return n.rfind("ad_revenue_", 0); });
        EXPECT_EQ(facebook, c.facebookEvents);
        EXPECT_EQ(Recorded("facebook", "logPurchase").size(),
                  static_cast<std::size_t>(c.purchases));
        // The log line has to appear once for each purchase, which ties the log to the number of
        // calls recorded for Facebook.
        EXPECT_EQ(Lines(engine::LogLevel::Info, "SentImpressionToFacebook :: Log :: Purchase 0.1$")
                      .size(),
                  static_cast<std::size_t>(c.purchases));
        EXPECT_EQ(tracker.ActualFloor(), c.firebaseAfter);
        EXPECT_EQ(tracker.ActualAppsFlyerFloor(), c.appsFlyerAfter);
        EXPECT_EQ(tracker.ActualFbFloor(), c.facebookAfter);
        EXPECT_DOUBLE_EQ(tracker.GetLifetimeRevenue(), expected);
        // Without an impression there is no new sum to save, so the stored text is compared only
        // after at least one was tracked.
        if (!c.impressions.empty()) {
            EXPECT_DOUBLE_EQ(AdImpressionTracker::ParseRevenueText(
                                 E().Prefs().GetString(AdImpressionTracker::LifetimeRevenueKey)),
                             expected);
        }
    }
}

// Facebook leaves its index where it is until the remote values are there, while the sum keeps
// growing. Nothing is lost by the wait, because a later impression compares the whole sum with the
// unmoved index.
TEST_F(AdImpressionTrackerTest, FacebookMilestonesWaitForTheRemoteConfiguration) {
    StartTracker(RemoteValues{}, 30.0);  // the fetch answers after 30 s
    const nlohmann::json first = Impression(0.25);
    Tracker().TrackImpression(&first, "IronSource", 0.25);
    Settle(0.1);
    EXPECT_EQ(Tracker().ActualFbFloor(), 0);
    EXPECT_EQ(Tracker().ActualFloor(), 2);  // Firebase does not wait
    EXPECT_EQ(FirebaseEvents("ad_revenue_over_"),
              (Strings{"ad_revenue_over_0_1", "ad_revenue_over_0_2"}));
    EXPECT_TRUE(Recorded("facebook", "logAppEvent").empty());

    // Once loaded, the next impression reports what was missed, in order.
    Settle(30.0);
    // The sum goes from 0.25 to 0.26, which crosses no milestone of its own, so the two events
    // that follow can only stem from the amount tracked during the wait.
    const nlohmann::json small = Impression(0.01);
    Tracker().TrackImpression(&small, "IronSource", 0.01);
    Settle(0.1);
    EXPECT_EQ(Names("facebook", "logAppEvent"),
              (Strings{"ad_revenue_0_10_usd", "ad_revenue_0_20_usd"}));
    EXPECT_EQ(Tracker().ActualFbFloor(), 2);

    // The next run recomputes every index from the stored revenue.
    Restart();
    StartTracker(RemoteValues{});
    EXPECT_EQ(Tracker().ActualFbFloor(), 2);
    EXPECT_EQ(Tracker().ActualFloor(), 2);
    // The revenue argument drives the sum, not the map, which was built for 0.25. The stored 0.26
    // becomes 0.31, so 0.3 is the one milestone crossed.
    Tracker().TrackImpression(&first, "IronSource", 0.05);
    Settle(0.1);
    EXPECT_EQ(Names("facebook", "logAppEvent"), (Strings{"ad_revenue_0_30_usd"}));
    EXPECT_EQ(FirebaseEvents("ad_revenue_over_"), (Strings{"ad_revenue_over_0_3"}));

    // Firebase milestones are logged once per install, even when the index is lost.
    E().Prefs().SetString(AdImpressionTracker::LifetimeRevenueKey, "0");
    Restart();
    StartTracker(RemoteValues{});
    // Going from 0 to 0.35 crosses 0.1, 0.2 and 0.3 again. All three were logged earlier in this
    // install, so Firebase stays silent.
    Tracker().TrackImpression(&first, "IronSource", 0.35);
    Settle(0.1);
    EXPECT_EQ(FirebaseEvents("ad_revenue_over_"), Strings{});
}

// The sum is saved and carried into later runs, and no later addition could turn a NaN or an
// infinity back into a usable amount. The amount and the record are therefore handled apart: a
// refused amount leaves the sum alone, and its record is still queued.
TEST_F(AdImpressionTrackerTest, RefusedRevenueKeepsTheSumFiniteAndTheRecordQueued) {
    struct Case {
        const char* name;
        double revenue;
        double sumAfter;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"negative", -0.5, 0.2},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0.2},
        {"infinite", inf, 0.2},
        {"minus infinite", -inf, 0.2},
        {"largest double, then overflow refused", std::numeric_limits<double>::max(), 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshInstall();
        StartTracker(RemoteValues{});
        // Answers left pending keep the records in the queue, so its size can be read as the
        // number of impressions taken.
        Endpoint().script.assign(10, testing_support::ScriptedEndpoint::Pending());
        const nlohmann::json impression = Impression(0.2);
        Tracker().TrackImpression(&impression, "IronSource", 0.2);
        Tracker().TrackImpression(&impression, "IronSource", c.revenue);
        double sum = Tracker().GetLifetimeRevenue();
        // This row is judged by its own amount: 0.2 is far below the precision of the largest
        // double, so the first addition rounds to that same double and stays finite.
        if (c.revenue == std::numeric_limits<double>::max()) {
            // Accepted once; adding it again would overflow.
            EXPECT_DOUBLE_EQ(sum, c.revenue);
            Tracker().TrackImpression(&impression, "IronSource", c.revenue);
            sum = Tracker().GetLifetimeRevenue();
            EXPECT_DOUBLE_EQ(sum, c.revenue);
            EXPECT_EQ(Tracker().Impressions().size(), 3u);
        } else {
            EXPECT_DOUBLE_EQ(sum, c.sumAfter);
            EXPECT_EQ(Tracker().Impressions().size(), 2u);
            EXPECT_TRUE(LogHas(engine::LogLevel::Warning, "revenue refused"));
        }
        EXPECT_TRUE(std::isfinite(sum));
        // The text has to read back as the same double. At the largest value this matters most,
        // since digits rounded upwards would overflow when parsed.
        const double stored = AdImpressionTracker::ParseRevenueText(
            E().Prefs().GetString(AdImpressionTracker::LifetimeRevenueKey));
        EXPECT_DOUBLE_EQ(stored, sum);
    }
}

TEST_F(AdImpressionTrackerTest, RecordKeepsTheNetworkMapAndAddsTheTrackerFields) {
    StartTracker(RemoteValues{});
    // The attribution SDK is started first so that it has an identifier for the tracker to put
    // into the record; a check below requires it not to be empty.
    D().Attribution().InitSdk("dev-key", "com.zoofold.game", {});
    Endpoint().script.assign(1, testing_support::ScriptedEndpoint::Pending());
    nlohmann::json impression = Impression(0.01);
    impression["nested"] = {{"a", {{"b", {1, 2, {{"c", nullptr}}}}}}};
    // The largest unsigned 64-bit integer, which would lose its last digits if it passed through a
    // double.
    impression["huge"] = 18446744073709551615ull;
    // Written as a subtraction because 9223372036854775808 on its own does not fit a signed 64-bit
    // integer.
    impression["tiny"] = -9223372036854775807ll - 1;
    impression["big"] = 1.7e308;
    impression["text"] = "Zürich 東京 🦓";
    impression["broken"] = std::string("ab\xff\xfe");  // not UTF-8
    // This key and the next clash with fields the tracker sets itself. The tracker's values win
    // even where the type differs: the number 7 is sent as the string v1.
    impression["ad_mediation"] = "overwritten";
    impression["server_version"] = 7;
    Tracker().TrackImpression(&impression, "IronSource", 0.01);
    // The clock moves only after the impression is tracked. Both timestamps must still show the
    // earlier time, so neither may be taken in the later frame.
    SetUnixNow(UnixNow + 42);
    Frames(1);

    ASSERT_EQ(Endpoint().posts.size(), 1u);
    // This refers into the endpoint's list, so it must not be used once another post may have been
    // appended. The checks through it end before the next impression is tracked.
    const nlohmann::json& sent = Endpoint().posts[0].record;
    EXPECT_EQ(Endpoint().posts[0].path, "send-data/ironsource/v1");
    EXPECT_EQ(sent["nested"], impression["nested"]);
    EXPECT_EQ(sent["huge"], impression["huge"]);
    EXPECT_EQ(sent["tiny"], impression["tiny"]);
    EXPECT_DOUBLE_EQ(sent["big"].get<double>(), 1.7e308);
    EXPECT_EQ(sent["text"], "Zürich 東京 🦓");
    // Each of the two bad bytes becomes its own U+FFFD, which is EF BF BD in UTF-8. Left in place,
    // they would make nlohmann's dump throw with its default settings.
    EXPECT_EQ(sent["broken"], "ab\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(sent["revenue"], 0.01);
    EXPECT_EQ(sent["ad_mediation"], "IronSource");
    EXPECT_EQ(sent["app_id"], "zoofold-android");
    EXPECT_EQ(sent["appsflyer_id"], D().Attribution().GetAppsFlyerId());
    EXPECT_FALSE(sent["appsflyer_id"].get<std::string>().empty());
    EXPECT_EQ(sent["server_version"], "v1");
    EXPECT_EQ(sent["event_timestamp"], std::to_string(UnixNow));
    EXPECT_EQ(sent["request_timestamp"], std::to_string(UnixNow));

    // The stored queue holds the same record, readable by the next run.
    const nlohmann::json stored =
        nlohmann::json::parse(E().Prefs().GetString(AdImpressionTracker::ImpressionListKey));
    ASSERT_EQ(stored.size(), 1u);
    // request_timestamp belongs to the sending, so it is in the posted record but not in the
    // stored one. With it removed, the two must be equal.
    nlohmann::json beforeSending = sent;
    beforeSending.erase("request_timestamp");
    EXPECT_EQ(stored[0], beforeSending);

    // Nesting deeper than a stored list may hold: the deep part is kept as its JSON text, and the
    // next run still reads the queue.
    nlohmann::json deep = Impression(0.01);
    nlohmann::json* level = &deep["deep"];
    // Indexing a null value turns it into an object, so each pass adds one level and steps into
    // it: 300 nested objects with the text at the bottom.
    for (int i = 0; i < 300; ++i) level = &(*level)["d"];
    *level = "bottom";
    Tracker().TrackImpression(&deep, "IronSource", 0.01);
    EXPECT_TRUE(LogHas(engine::LogLevel::Warning, "nested too deep"));
    Restart();
    StartTracker(RemoteValues{});
    ASSERT_EQ(Tracker().Impressions().size(), 2u);
    EXPECT_FALSE(LogHas(engine::LogLevel::Error, "DeserializeImpressions"));
    // The deep part may be a string by now, so the innermost value is looked for in the dumped
    // text and not by its path.
    std::string text = Tracker().Impressions()[1].dump();
    EXPECT_NE(text.find("bottom"), std::string::npos);

    // A missing or non-object map adds nothing.
    const nlohmann::json notAMap = nlohmann::json::array({1, 2});
    // A missing map drops the whole impression, unlike a refused amount: there is no record and
    // the 1.0 is not added. The sum stays at 0.02, the two impressions of 0.01 from the run
    // before.
    Tracker().TrackImpression(nullptr, "IronSource", 1.0);
    Tracker().TrackImpression(&notAMap, "IronSource", 1.0);
    EXPECT_EQ(Tracker().Impressions().size(), 2u);
    EXPECT_DOUBLE_EQ(Tracker().GetLifetimeRevenue(), 0.02);
}

// The ad network's impression through the real provider: the child tracker it feeds queues the
// network's map as the record.
TEST_F(AdImpressionTrackerTest, ProviderImpressionsReachTheQueueThroughTheAttachedTracker) {
    platform::Sandbox sandbox;
    // Starting up and loading take 0.1 s each, so both fit into the half second that passes before
    // the ad is shown. The sandbox is handed over before Start, so the ad network runs with these
    // values.
    sandbox.adNetwork.initLatencySeconds = 0.1;
    sandbox.adNetwork.interstitial.latencySeconds = 0.1;
    sandbox.adNetwork.interstitial.revenue = 0.04;
    D().Configure(sandbox);
    Start();
    Settle(0.5);
    D().Popup().Accept();
    Settle(0.2);
    ASSERT_NE(ravelin::Ravelin::Instance(), nullptr);
    auto endpoint = std::make_shared<testing_support::ScriptedEndpoint>(E());
    endpoint->script.assign(5, testing_support::ScriptedEndpoint::Pending());
    // Set before the tracker is attached, so that its first post already lands in this endpoint.
    AdImpressionTracker::SetTransport(endpoint);

    engine::GameObject& object = E().CreateObject(ravelin::IronSourceProvider::TypeName);
    auto& provider = object.AddComponent<ravelin::IronSourceProvider>();
    provider.SetConsent(true);
    provider.Initialize(true);
    // The tracker gets a child object of its own. Destroying that child removes the tracker and
    // leaves the provider alive, which the end of this test depends on.
    AdImpressionTracker& tracker = AdImpressionTracker::Attach(provider, object);
    EXPECT_EQ(tracker.Owner().Name(), AdImpressionTracker::ObjectName);
    EXPECT_EQ(tracker.GetTransform().Parent(), &object.GetTransform());
    Settle(0.5);
    provider.ShowAdWithLocation("LevelEnd");
    Settle(0.3);

    ASSERT_EQ(tracker.Impressions().size(), 1u);
    EXPECT_DOUBLE_EQ(tracker.GetLifetimeRevenue(), 0.04);
    ASSERT_EQ(endpoint->posts.size(), 1u);
    const nlohmann::json& sent = endpoint->posts[0].record;
    const auto reported = Recorded("ironsource", "onImpressionDataReady");
    ASSERT_EQ(reported.size(), 1u);
    // What the ad network reported is the reference: each of its pairs has to arrive unchanged,
    // while the record may hold further keys.
    for (const auto& [key, value] : reported[0].arguments.items())
        EXPECT_EQ(sent[key], value) << key;
    EXPECT_EQ(sent["ad_mediation"], "IronSource");
    EXPECT_EQ(sent["placement"], "LevelEnd");
    EXPECT_EQ(endpoint->posts[0].path, "send-data/ironsource/v1");

    // Once the tracker is gone, the provider's later impressions go nowhere.
    E().Destroy(&tracker.Owner());
    // The frame lets the destruction finish before the event is raised. No expectation follows,
    // because a tracker still subscribed would be called after its end; what counts is that Raise
    // returns.
    Frames(1);
    ravelin::ImpressionData late;
    late.allData = Impression(0.5);
    late.revenue = 0.5;
    provider.ImpressionDataReadyEvent.Raise(late);
}

// Impressions fed as the provider hands them over; one without revenue still becomes a record.
TEST_F(AdImpressionTrackerTest, FedImpressionsAreTrackedAsIronSource) {
    StartTracker(RemoteValues{});
    Endpoint().script.assign(5, testing_support::ScriptedEndpoint::Pending());
    ravelin::ImpressionData impression;
    impression.allData = Impression(0.25);
    impression.revenue = 0.25;
    Tracker().OnImpressionDataReady(impression);
    // The map still stands for 0.25, yet the sum must not grow: the amount is taken from the
    // optional and not from the map.
    impression.revenue.reset();
    Tracker().OnImpressionDataReady(impression);
    ASSERT_EQ(Tracker().Impressions().size(), 2u);
    EXPECT_DOUBLE_EQ(Tracker().GetLifetimeRevenue(), 0.25);
    for (const auto& record : Tracker().Impressions())
        EXPECT_EQ(record["ad_mediation"], "IronSource");
}

}  // namespace
