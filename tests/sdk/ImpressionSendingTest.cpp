// The impression tracker's sending routine against a scripted endpoint on the virtual clock:
// the cubic back-off, which answers keep or drop a record, the endpoint paths, the stored queue
// across runs (an older run's, a damaged one) and an endpoint that never answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/sdk/RevenueFixture.h"

namespace {

using ravelin::AdImpressionTracker;
using testing_support::ScriptedEndpoint;
using Level = engine::LogLevel;

// Helpers for tests that step frames by hand: they queue impressions told apart by revenue, then
// compare the endpoint's posts, the queue in memory and the stored list.
class ImpressionSendingTest : public testing_support::RevenueFixture {
  protected:
    void Track(double revenue, const char* mediation = "IronSource") {
        const nlohmann::json impression = Impression(revenue);
        Tracker().TrackImpression(&impression, mediation, revenue);
    }
    [[nodiscard]] std::string StoredList() {
        return E().Prefs().GetString(AdImpressionTracker::ImpressionListKey);
    }
    // The files the tracker set aside in the data directory, with their texts.
    [[nodiscard]] std::vector<std::string> KeptAside() {
        std::vector<std::string> texts;
        for (const auto& entry : std::filesystem::directory_iterator(DataDir())) {
            // With a start position of 0, rfind matches the prefix at the beginning of the name
            // alone. The directory order is unspecified, so callers should not rely on the order
            // of the texts.
            if (entry.path().filename().string().rfind("MP_IMP_LIST.damaged-", 0) != 0) continue;
            // Binary, so that damaged bytes compare exactly with what had been stored.
            std::ifstream in(entry.path(), std::ios::binary);
            texts.emplace_back(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        }
        return texts;
    }
};

// Scripts three failures and a success, then checks the gaps between posts against 1, 8 and 27
// seconds, the cubes of fail counts 1, 2 and 3. The Unix clock is tied to game time, so the
// timestamps in the records can be checked too.
TEST_F(ImpressionSendingTest, FailedSendsWaitTheCubeOfTheFailCountThenTheRecordGoes) {
    StartTracker(RemoteValues{});
    // Unix time runs with game time here.
    const double t0 = E().GetTime().GameTime();
    const auto unixAt = [t0](double gameTime) {
        // The cast drops the fraction, so the result moves on in whole seconds from UnixNow at t0.
        return UnixNow + static_cast<std::int64_t>(gameTime - t0);
    };
    AdImpressionTracker::SetUnixClock([this, unixAt] { return unixAt(E().GetTime().GameTime()); });
    // One step is used up per post: the connection failure in second place must raise the fail
    // count just as a 500 does.
    Endpoint().script = {ScriptedEndpoint::Status(500), ScriptedEndpoint::Failure(),
                         ScriptedEndpoint::Status(500), ScriptedEndpoint::Status(200)};
    Track(0.01);
    // One frame is enough to post the record and read the answer. The routine still counts as
    // sending while it waits out the back-off.
    Frames(1);
    ASSERT_EQ(Endpoint().posts.size(), 1u);
    EXPECT_FLOAT_EQ(Tracker().FailCount(), 1.0f);
    EXPECT_TRUE(Tracker().ImpressionSending());

    // The waits add up to 1 + 8 + 27 = 36 seconds, so 40 leaves room for the fourth post and its
    // answer.
    Seconds(40.0);
    const auto& posts = Endpoint().posts;
    ASSERT_EQ(posts.size(), 4u);
    // Between attempts: the frame that reads the answer, then the wait.
    const double waits[] = {1, 8, 27};
    const double frame = 1.0 / E().GetTime().TargetFrameRate();
    for (std::size_t i = 0; i < 3; ++i) {
        const double between = posts[i + 1].gameTime - posts[i].gameTime;
        // The tolerance of one frame allows a gap from the bare wait up to the wait plus two
        // frames.
        EXPECT_NEAR(between, waits[i] + frame, frame) << "attempt " << i + 2;
    }
    // Every attempt carries a fresh request time; the event time stays.
    for (const auto& post : posts) {
        EXPECT_EQ(post.record["request_timestamp"], std::to_string(unixAt(post.gameTime)));
        EXPECT_EQ(post.record["event_timestamp"], std::to_string(UnixNow));
    }
    // The sum of the three waits; the few extra frames stay below a second and are lost in the
    // cast.
    EXPECT_EQ(posts[3].record["request_timestamp"], std::to_string(UnixNow + 36));

    EXPECT_FLOAT_EQ(Tracker().FailCount(), 0.0f);
    EXPECT_TRUE(Tracker().Impressions().empty());
    EXPECT_FALSE(Tracker().ImpressionSending());
    // An emptied queue removes its key instead of storing an empty list.
    EXPECT_FALSE(E().Prefs().HasKey(AdImpressionTracker::ImpressionListKey));
    EXPECT_TRUE(LogHas(Level::Info, "AdImpressionTracker :: SendingImpressionData :: OK"));
}

// Runs one answer per case against a queue of two records. A status other than 200 keeps the
// record for a retry, while any 200 removes it, whatever its body says; the body decides just what
// is logged.
TEST_F(ImpressionSendingTest, AnswersDecideWhetherTheRecordIsRetriedOrRemoved) {
    struct Case {
        const char* name;
        ScriptedEndpoint::Step answer;
        // False covers both a record that was accepted and one dropped by rule, since the queue
        // treats them alike.
        bool retried;
        Level level;
        const char* log;  // null: none expected
    };
    // Shared by the cases where a 200 carries a body that is not a JSON object.
    const char* unreadable =
        "AdImpressionTracker :: SendingImpressionData :: Can't Deserialize "
        "server response :: ";
    // The near misses mark the limits: a 503 is retried although its body says ok, a 201 is not
    // taken for success, and "OK" in capitals is not "ok", so it is logged as a server error.
    const Case cases[] = {
        {"500", ScriptedEndpoint::Status(500), true, Level::Info, nullptr},
        {"503 with a JSON body", ScriptedEndpoint::Status(503, R"({"status":"ok"})"), true,
         Level::Info, nullptr},
        {"404", ScriptedEndpoint::Status(404), true, Level::Info, nullptr},
        {"201 is no 200", ScriptedEndpoint::Status(201), true, Level::Info, nullptr},
        {"connection reset", ScriptedEndpoint::Failure("reset by peer"), true, Level::Info,
         nullptr},
        {"ok", ScriptedEndpoint::Status(200), false, Level::Info,
         "AdImpressionTracker :: SendingImpressionData :: OK"},
        {"server error with message",
         ScriptedEndpoint::Status(200, R"({"status":"error","message":"bad app_id"})"), false,
         Level::Error,
         "AdImpressionTracker :: SendingImpressionData :: Server Error :: bad app_id"},
        {"server error without message", ScriptedEndpoint::Status(200, R"({"status":"OK"})"), false,
         Level::Error, "AdImpressionTracker :: SendingImpressionData :: Server Error :: "},
        {"non-JSON", ScriptedEndpoint::Status(200, "<html>busy</html>"), false, Level::Error,
         unreadable},
        {"empty body", ScriptedEndpoint::Status(200, ""), false, Level::Error, unreadable},
        {"JSON but no object", ScriptedEndpoint::Status(200, R"(["ok"])"), false, Level::Error,
         unreadable},
        {"truncated JSON", ScriptedEndpoint::Status(200, R"({"status":"o)"), false, Level::Error,
         unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks below count posts and queued records from zero, so nothing may carry over
        // from the case before.
        FreshInstall();
        StartTracker(RemoteValues{});
        // The second record stays unanswered, so what happens to the first is visible.
        Endpoint().script = {c.answer, ScriptedEndpoint::Pending(), ScriptedEndpoint::Pending()};
        Track(0.01);
        Track(0.02);
        // Two frames cover the answer to the first record and, if that record is removed, the post
        // of the second.
        Frames(2);
        const std::vector<nlohmann::json> stored = nlohmann::json::parse(StoredList());
        if (c.retried) {
            // A failed attempt removes nothing: both records stay in memory and in the stored
            // list.
            EXPECT_FLOAT_EQ(Tracker().FailCount(), 1.0f);
            ASSERT_EQ(Tracker().Impressions().size(), 2u);
            EXPECT_EQ(stored.size(), 2u);
            // Just past the first wait of 1 second, so exactly one retry has gone out.
            Seconds(1.1);
            ASSERT_EQ(Endpoint().posts.size(), 2u);
            EXPECT_EQ(Endpoint().posts[1].record["revenue"], 0.01);  // the same record again
        } else {
            // A record dropped by rule does not count as a failure, so the next one goes out
            // without a back-off.
            EXPECT_FLOAT_EQ(Tracker().FailCount(), 0.0f);
            ASSERT_EQ(Tracker().Impressions().size(), 1u);
            EXPECT_EQ(Tracker().Impressions().front()["revenue"], 0.02);
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(stored[0]["revenue"], 0.02);
            ASSERT_EQ(Endpoint().posts.size(), 2u);
            EXPECT_EQ(Endpoint().posts[1].record["revenue"], 0.02);
        }
        if (c.log) {
            EXPECT_TRUE(LogHas(c.level, c.log)) << c.log;
        }
        if (c.retried) {
            // Failures that will be retried must not be reported at error level.
            EXPECT_FALSE(LogHas(Level::Error, "SendingImpressionData"));
        }
    }
}

// The mediation name is compared with its case: "MoPub" selects the separate path, while "mopub"
// goes the same way as "IronSource".
TEST_F(ImpressionSendingTest, MoPubRecordsGoToTheirOwnPath) {
    StartTracker(RemoteValues{});
    Track(0.01, "MoPub");
    Track(0.01, "IronSource");
    Track(0.01, "mopub");
    Frames(5);
    ASSERT_EQ(Endpoint().posts.size(), 3u);
    EXPECT_EQ(Endpoint().posts[0].path, "send-data/v1");
    EXPECT_EQ(Endpoint().posts[1].path, "send-data/ironsource/v1");
    EXPECT_EQ(Endpoint().posts[2].path, "send-data/ironsource/v1");
}

// Ends the run with one post unanswered and two records not yet sent, then expects all three from
// the next run. The first is therefore sent twice: a record leaves the store on an answer, not on
// being posted.
TEST_F(ImpressionSendingTest, StoredQueueResumesInTheNextRunInOrder) {
    StartTracker(RemoteValues{});
    Endpoint().script.assign(3, ScriptedEndpoint::Pending());
    Track(0.01);
    Track(0.02);
    Track(0.03);
    Frames(1);
    // Three records wait but one post is out, as the next goes only after the current one is
    // settled.
    ASSERT_EQ(Endpoint().posts.size(), 1u);

    Restart();  // the process ended with three records waiting
    StartTracker(RemoteValues{});
    Frames(5);
    ASSERT_EQ(Endpoint().posts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Endpoint().posts[i].record["revenue"], 0.01 * static_cast<double>(i + 1));
    EXPECT_FALSE(E().Prefs().HasKey(AdImpressionTracker::ImpressionListKey));
    // The sum of 0.01, 0.02 and 0.03: resuming the queue does not add the revenue a second time.
    EXPECT_DOUBLE_EQ(Tracker().GetLifetimeRevenue(), 0.06);
}

// Stored records with nested values, missing members or a revenue of the wrong type must go out
// unchanged apart from the request time.
TEST_F(ImpressionSendingTest, OlderRunsQueueIsReadAsItStands) {
    const std::string older =
        R"([{"id":1,"x":{"deep":[1,2]}},{"id":2,"ad_mediation":"MoPub"},{"id":3,"revenue":"odd"}])";
    // Must come before StartTracker, which is where the stored list is read.
    E().Prefs().SetString(AdImpressionTracker::ImpressionListKey, older);
    StartTracker(RemoteValues{});
    Frames(5);
    ASSERT_EQ(Endpoint().posts.size(), 3u);
    const nlohmann::json records = nlohmann::json::parse(older);
    for (std::size_t i = 0; i < 3; ++i) {
        nlohmann::json sent = Endpoint().posts[i].record;
        EXPECT_EQ(sent["request_timestamp"], std::to_string(UnixNow));
        // The one member added on sending is taken out, so the rest can be compared whole with the
        // stored record.
        sent.erase("request_timestamp");
        EXPECT_EQ(sent, records[i]);
    }
    // The path follows the mediation name inside the stored record, as no tracking call was made
    // in this run.
    EXPECT_EQ(Endpoint().posts[1].path, "send-data/v1");
    EXPECT_FALSE(LogHas(Level::Error, "DeserializeImpressions"));
    EXPECT_TRUE(KeptAside().empty());
}

// Starts the tracker on a stored list that is damaged in some way and checks four things: the
// error log, the records still sent, the copy set aside and a clean list afterwards.
TEST_F(ImpressionSendingTest, DamagedQueueIsLoggedKeptAsideAndReplaced) {
    struct Case {
        const char* name;
        std::string stored;
        bool error;             // the error log of an unreadable list
        std::size_t recovered;  // records still sent
        bool keptAside;
    };
    // Text that cannot be parsed is logged and yields nothing; 200 nested brackets are valid JSON
    // but refused for their depth. Valid JSON that is not a list is set aside without the error
    // log. In the mixed list the one object is still sent, and the entries around it cause the log
    // and the copy. An empty list is no damage.
    const Case cases[] = {
        {"truncated", R"([{"id":1},{"id")", true, 0, true},
        {"not JSON", "garbage \x01\xff", true, 0, true},
        {"too deep", std::string(200, '[') + std::string(200, ']'), true, 0, true},
        {"an object, not a list", R"({"id":1})", false, 0, true},
        {"a number", "5", false, 0, true},
        {"entries that are no objects", R"([1,{"id":2},"x",null])", true, 1, true},
        {"empty list", "[]", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshInstall();
        // Copies from the case before are removed, because the check below expects exactly one
        // file.
        for (const auto& entry : std::filesystem::directory_iterator(DataDir()))
            if (entry.path().filename().string().rfind("MP_IMP_LIST.damaged-", 0) == 0)
                std::filesystem::remove(entry.path());
        E().Prefs().SetString(AdImpressionTracker::ImpressionListKey, c.stored);
        StartTracker(RemoteValues{});
        Frames(5);
        EXPECT_EQ(LogHas(Level::Error,
                         "AdImpressionTracker :: DeserializeImpressions :: Can't "
                         "Deserialize impression list :: "),
                  c.error);
        EXPECT_EQ(Endpoint().posts.size(), c.recovered);
        const std::vector<std::string> kept = KeptAside();
        if (c.keptAside) {
            ASSERT_EQ(kept.size(), 1u);
            // The copy holds the whole original text, even when some of its records were
            // recovered.
            EXPECT_EQ(kept[0], c.stored);
        } else {
            EXPECT_TRUE(kept.empty());
        }
        // Replaced: the next impression is stored as a list of its own.
        Endpoint().script.assign(1, ScriptedEndpoint::Pending());
        Track(0.01);
        // Read with no frame in between, so the list must be written within the tracking call
        // itself.
        const nlohmann::json stored = nlohmann::json::parse(StoredList());
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]["revenue"], 0.01);
    }
}

// Leaves posts unanswered to show that a hanging attempt holds up neither frames nor new
// impressions, that it ends at the attempt limit, and that its late answer is ignored.
TEST_F(ImpressionSendingTest, EndpointThatNeverAnswersLeavesTheGameRunningAndTheQueueFull) {
    StartTracker(RemoteValues{});
    Endpoint().script.assign(10, ScriptedEndpoint::Pending());
    Track(0.01);
    Track(0.02);
    const auto frames = E().GetTime().FrameCount();
    // Stops one second short of the limit, so the first attempt is still out for the checks that
    // follow.
    Seconds(AdImpressionTracker::AttemptLimitSeconds - 1);
    EXPECT_GT(E().GetTime().FrameCount(), frames + 1000);
    Track(0.03);
    ASSERT_EQ(Endpoint().posts.size(), 1u);
    EXPECT_EQ(Tracker().Impressions().size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(StoredList()).size(), 3u);
    // Before the limit the transport must not have been told to cancel.
    EXPECT_FALSE(Endpoint().cancelled[0].stop_requested());

    // The attempt is given up, counted as a failure and tried again after the back-off.
    Seconds(1.5);
    EXPECT_TRUE(Endpoint().cancelled[0].stop_requested());
    EXPECT_FLOAT_EQ(Tracker().FailCount(), 1.0f);
    // Brings the clock to 1.5 seconds past the limit, beyond the back-off, so the same record has
    // been posted again.
    Seconds(1.0);
    ASSERT_EQ(Endpoint().posts.size(), 2u);
    EXPECT_EQ(Endpoint().posts[1].record["revenue"], 0.01);

    // An answer that arrives after the attempt was given up changes nothing.
    Endpoint().waiting[0].TrySetResult(ScriptedEndpoint::Status(200).answer);
    Frames(2);
    // Were the late 200 taken for the attempt now in flight, the first record would be gone and 2
    // would remain.
    EXPECT_EQ(Tracker().Impressions().size(), 3u);
    Endpoint().waiting[1].TrySetResult(ScriptedEndpoint::Status(200).answer);
    Frames(2);
    // The answer to the current attempt does count: one record leaves and the fail count goes back
    // to zero.
    EXPECT_EQ(Tracker().Impressions().size(), 2u);
    EXPECT_FLOAT_EQ(Tracker().FailCount(), 0.0f);
}

}  // namespace
