// The server connector against a scripted loopback server: nothing sent before the
// advertising-identifier consent is decided, the request body member by member, the retry rules
// (400 once, 5xx three times with two waits of three seconds on the engine clock, 204), and the
// answer turned into each unit's waterfall entries, bad elements left out.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "crosspromo/zelka/ZelkaWaterfallSource.h"
#include "crosspromo/zelka/ZelkaWireRecords.h"
#include "tests/crosspromo/ZelkaFixture.h"
#include "tests/support/servers/FaultServer.h"

namespace zelka_source_test {

using engine::LogLevel;
using nlohmann::json;
using tessary::AdUnit;
using tessary::AdvertisingIdInfo;
using tessary::ConsentStatus;
using tessary::ConsentType;
using tessary::ZelkaWaterfallSource;
using zelka_test::ScriptedReply;

// Path of the waterfall request below the service URL, and the key under which tests script its
// replies.
constexpr const char* Queue = "/api/queue";
constexpr const char* DeviceId = "38400000-8cf0-11bd-b23e-10b96e40000d";
constexpr const char* Zero = "00000000-0000-0000-0000-000000000000";

class ZelkaWaterfallSourceTest : public zelka_test::ZelkaFixture {
  protected:
    // Replaces any earlier source, so a test can start twice with changed settings. No frame is
    // run here, which leaves it to the test when the exchange moves on; the log and the recorded
    // requests carry over from the earlier source.
    ZelkaWaterfallSource& Start() {
        source.emplace(Environment());
        source->Initialize(Lookup());
        return *source;
    }
    // Runs until the exchange has logged its end: a handed-over waterfall, or one of `ends`.
    bool UntilLogged(std::string_view fragment, LogLevel level) {
        // Looks at the whole log, so it returns at once if an earlier run in the same test left
        // such a line. A test with several runs has to count lines instead.
        return Until([&] { return !Lines(level, fragment).empty(); });
    }

    std::optional<ZelkaWaterfallSource> source;
};

// ---- who decides what is sent

struct ConsentCase {
    const char* name;
    bool withConsent;
    // Stored before the source starts. It has no effect when withConsent is false, as the source
    // then gets no service to read it from.
    ConsentStatus atStart;
    // Without a value the test raises no consent change, and the status at the start must settle
    // the matter.
    std::optional<ConsentStatus> decidedLater;  // for the advertising identifier
    bool withAdvertisingId;
    AdvertisingIdInfo answer;
    // Takes precedence over `answer`, which is then not returned.
    bool answerThrows;
    std::optional<std::string> sentIdfa;  // nullopt: nothing is sent
    // Kept apart from sentIdfa because a fetch can happen and still lead to the zero identifier,
    // as in AnswerWithError and NotSupported.
    bool fetches;                         // the identifier is asked for
    // Level at which `line` is looked up; without effect when the line is empty.
    LogLevel level;
    const char* line;  // a line the case logs; empty: none checked
};

// A fetch that succeeds. AnswerWithError uses the same values plus an error text, so that the text
// alone accounts for the different outcome.
const AdvertisingIdInfo Answer{true, std::string(DeviceId), ConsentStatus::Granted, std::nullopt};

class ZelkaConsentTest : public ZelkaWaterfallSourceTest,
                         public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(ZelkaConsentTest, SendsOnlyAfterTheDecisionAndTheIdentifierOnlyWhenGranted) {
    const ConsentCase& c = GetParam();
    // All of the case is in place before Start(), because the source reads the consent status
    // while it initializes.
    withConsent = c.withConsent;
    withAdvertisingId = c.withAdvertisingId;
    consent.statuses[ConsentType::AdvertisingIdentifier] = c.atStart;
    advertisingId.answer = c.answer;
    advertisingId.throws = c.answerThrows;
    // A 204 ends the exchange on its first answer, so each case sends at most one request and the
    // counts below stay exact.
    server.Script(Queue, {ScriptedReply{204, ""}});
    Start();
    EXPECT_FALSE(Lines(LogLevel::Info, "Initializing ZELKA waterfall source").empty());

    if (c.decidedLater) {
        Frames(30);
        EXPECT_EQ(server.Count(Queue), 0u) << "nothing before a decision";
        // One grant and one denial of other types, to show that neither kind is taken for the
        // awaited decision.
        consent.Decide(ConsentType::Analytics, ConsentStatus::Granted);
        consent.Decide(ConsentType::PrivacyPolicy, ConsentStatus::Denied);
        Frames(30);
        EXPECT_EQ(server.Count(Queue), 0u) << "another consent type changes nothing";
        // The same source is still waiting here, and this is the first event that may let it send.
        consent.Decide(ConsentType::AdvertisingIdentifier, *c.decidedLater);
    }
    if (c.sentIdfa) {
        ASSERT_TRUE(Until([&] { return server.Count(Queue) == 1; }));
        const auto request = server.Received(Queue).front();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.contentType, "application/json; charset=utf-8");
        const json body = json::parse(request.body);
        // The six members are the ones checked below; the size makes an unexpected seventh fail.
        EXPECT_EQ(body.size(), 6u) << body;
        EXPECT_EQ(body["idfa"], *c.sentIdfa);
        // contains() comes first because operator[] on a const json must not be given a missing
        // key. The member has to be there, with null as its value.
        EXPECT_TRUE(body.contains("idfv") && body["idfv"].is_null());
        // The store identifier, not the package identifier that impression events carry.
        EXPECT_EQ(body["app_id"], "com.brindle.zoofold");
        EXPECT_EQ(body["device_region"], "AT");
        EXPECT_EQ(body["device_language"], "de");
        // JSON arrays compare in order, so the sequence matters too. The embedded square goes by
        // the name "video" on the wire.
        EXPECT_EQ(body["ad_units"], json::parse(R"(["banner","video","interstitial","rewarded"])"));
        // Waits for the end of the exchange, so the log and query checks below do not run in the
        // middle of it.
        ASSERT_TRUE(UntilLogged("no content is available for this app", LogLevel::Info));
    } else {
        // No end of an exchange can be awaited when nothing is sent, so a fixed number of frames
        // has to pass instead.
        Frames(60);
        EXPECT_EQ(server.Count(Queue), 0u);
    }
    if (*c.line) {
        EXPECT_EQ(Lines(c.level, c.line).size(), 1u) << c.line;
    }
    // Even with a grant the identifier is asked for once. A denial must not touch the service at
    // all.
    EXPECT_EQ(advertisingId.queries, c.fetches ? 1 : 0);
}

// Failures of the fetch fall into two groups. An answer with an error, an unsupported platform or
// a missing service still sends the request, with the zero identifier; a fetch that throws sends
// nothing. The names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Consent, ZelkaConsentTest,
    ::testing::Values(
        ConsentCase{"GrantedAtStart", true, ConsentStatus::Granted, std::nullopt, true, Answer,
                    false, std::string(DeviceId), true, LogLevel::Info, ""},
        ConsentCase{"DeniedAtStart", true, ConsentStatus::Denied, std::nullopt, true, Answer, false,
                    std::string(Zero), false, LogLevel::Info, ""},
        ConsentCase{"UnknownThenGranted", true, ConsentStatus::Unknown, ConsentStatus::Granted,
                    true, Answer, false, std::string(DeviceId), true, LogLevel::Info, ""},
        ConsentCase{"UnknownThenDenied", true, ConsentStatus::Unknown, ConsentStatus::Denied, true,
                    Answer, false, std::string(Zero), false, LogLevel::Info, ""},
        ConsentCase{"NoConsentService", false, ConsentStatus::Unknown, std::nullopt, true, Answer,
                    false, std::string(DeviceId), true, LogLevel::Warning,
                    "[zelka] Consent Service implementation is not available in project. App "
                    "might be liable for using IDFA w/o consent."},
        ConsentCase{"NoAdvertisingIdService", true, ConsentStatus::Granted, std::nullopt, false,
                    Answer, false, std::string(Zero), false, LogLevel::Warning,
                    "[zelka] Advertisements service is not available in the project, and the "
                    "advertising identifier can't be fetched"},
        ConsentCase{"AnswerWithError", true, ConsentStatus::Granted, std::nullopt, true,
                    AdvertisingIdInfo{true, std::string(DeviceId), ConsentStatus::Granted,
                                      std::string("no play services")},
                    false, std::string(Zero), true, LogLevel::Error,
                    "[zelka] There was an error fetching advertising identifier no play services"},
        ConsentCase{"NotSupported", true, ConsentStatus::Granted, std::nullopt, true,
                    AdvertisingIdInfo{false, std::nullopt, ConsentStatus::Granted, std::nullopt},
                    false, std::string(Zero), true, LogLevel::Info,
                    "[zelka] This platform does not support advertising identifier."},
        ConsentCase{"FetchThrows", true, ConsentStatus::Granted, std::nullopt, true, Answer, true,
                    std::nullopt, true, LogLevel::Error,
                    "[zelka] Error fetching Advertising Identifier. platform bridge gone"}),
    [](const ::testing::TestParamInfo<ConsentCase>& param) { return param.param.name; });

TEST_F(ZelkaWaterfallSourceTest, AStatusOutsideTheThreeIsRaised) {
    // No enumerator has this value. The status is read inside Initialize(), so the exception
    // reaches the caller directly and not by way of the log.
    consent.statuses[ConsentType::AdvertisingIdentifier] = static_cast<ConsentStatus>(7);
    source.emplace(Environment());
    EXPECT_THROW(source->Initialize(Lookup()), std::out_of_range);
}

TEST_F(ZelkaWaterfallSourceTest, DeinitializeEndsTheWaitForConsent) {
    // No status was set, so it reads as Unknown and the source is waiting when it is shut down.
    Start().Deinitialize();
    // Would start the request if the source were still listening for the decision.
    consent.Decide(ConsentType::AdvertisingIdentifier, ConsentStatus::Granted);
    Frames(60);
    EXPECT_EQ(server.Count(Queue), 0u);
}

TEST_F(ZelkaWaterfallSourceTest, NothingIsAskedWithoutAnAppIdOrAUnit) {
    // A denial is a decision that needs no fetch, so both starts go straight on to the settings
    // under test.
    consent.statuses[ConsentType::AdvertisingIdentifier] = ConsentStatus::Denied;
    // Plays a project without an app id. All units are still switched on, so the id alone stops
    // the query.
    metadata.storeIdentifier.clear();
    Start();
    Frames(30);
    EXPECT_EQ(Lines(LogLevel::Warning,
                    "[zelka] App Id is not set in Zelka Config Node. Won't "
                    "query service for ads.")
                  .size(),
              1u);

    // Restored so that the second start gets past the app id check and reaches the one for units.
    metadata.storeIdentifier = "com.brindle.zoofold";
    // All four switches have to be off; a single unit left on would be enough for a request, as
    // the test with only the rewarded unit shows.
    config->queryForBanners = config->queryForEmbeddedSquare = config->queryForInterstitials =
        config->queryForRewarded = false;
    Start();
    Frames(30);
    EXPECT_EQ(Lines(LogLevel::Warning,
                    "[zelka] There's no ad unit for which 'Use' is marked as "
                    "'true' in the Zelka Config Node. Won't query service for "
                    "ads.")
                  .size(),
              1u);
    // Covers both starts, since the server keeps its records between them.
    EXPECT_EQ(server.Count(Queue), 0u);
}

TEST_F(ZelkaWaterfallSourceTest, SignaturesAreNeverAskedFor) {
    // Called while the consent is still undecided, and the task is nevertheless complete at once.
    auto signature = Start().GetSkAdNetworkSignatureAsync("com.brindle.other", AdUnit::Banner, 1);
    ASSERT_TRUE(signature.IsCompleted());
    // The result is an object with empty values and not null, so callers can read it without a
    // check.
    EXPECT_EQ(signature.Result()->Signature(), "");
    EXPECT_EQ(signature.Result()->CampaignId(), 0);
    EXPECT_EQ(signature.Result()->Timestamp(), 0);
    EXPECT_EQ(server.Count("/api/sign"), 0u);
}

// ---- attempts

class ZelkaAttemptsTest : public ZelkaWaterfallSourceTest {
  protected:
    void SetUp() override {
        ZelkaWaterfallSourceTest::SetUp();
        // Already decided and without a fetch, so the request goes out straight away and the tests
        // below depend on the server's replies alone.
        consent.statuses[ConsentType::AdvertisingIdentifier] = ConsentStatus::Denied;
    }
    [[nodiscard]] bool NoControllerReceived() const {
        // Dereferences each controller, so it is not for tests that set one to null. A delivery
        // without entries would count as received.
        for (const auto& [unit, controller] : controllers)
            if (!controller->received.empty()) return false;
        return true;
    }
};

TEST_F(ZelkaAttemptsTest, BadRequestIsNotRetriedAndLogsBothBodies) {
    server.Script(Queue, {ScriptedReply{400, R"({"error":"unknown app"})"}});
    Start();
    ASSERT_TRUE(UntilLogged("[zelka] Bad Request.", LogLevel::Error));
    // Well past the three-second delay, so a retry would have shown up in the count by now.
    Seconds(10);
    EXPECT_EQ(server.Count(Queue), 1u);
    // The log must quote the request as it was sent, so the expected line is put together from the
    // body the server recorded.
    const auto sent = server.Received(Queue).front().body;
    EXPECT_EQ(Lines(LogLevel::Error,
                    "[zelka] Bad Request. No retry attempts will be "
                    "made.\nRequest sent:" +
                        sent + "\nResponse received:{\"error\":\"unknown app\"}")
                  .size(),
              1u);
    // The source did not even ask for a delay, which rules out a retry that is merely late.
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(NoControllerReceived());
}

TEST_F(ZelkaAttemptsTest, ServerErrorsAreTriedThreeTimesThreeSecondsApart) {
    // The single reply repeats, so each attempt meets the same 500.
    server.Script(Queue, {ScriptedReply{500, "boom"}});
    Start();
    ASSERT_TRUE(UntilLogged("[zelka] Could not fetch queue data after 3 failed attempts.",
                            LogLevel::Error));
    EXPECT_EQ(server.Count(Queue), 3u);
    const std::string url = server.Url("/api/queue");
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const std::string n = std::to_string(attempt);
        // The attempt number is part of the fragment, so each pass of the loop matches its own
        // line and a repeated or skipped number fails.
        EXPECT_EQ(Lines(LogLevel::Info, "Querying " + url + " on attempt " + n + " of 3").size(),
                  1u);
        EXPECT_EQ(
            Lines(LogLevel::Warning, "[zelka] Could not fetch data from server on attempt " + n +
                                         " of 3. Http return code: InternalServerError. "
                                         "Waiting 3 seconds to retry.")
                .size(),
            1u);
    }
    // Three attempts with a delay between them make two waits; none is asked for after the last.
    EXPECT_EQ(waits, (std::vector<double>{3.0, 3.0}));
    ASSERT_EQ(waited.size(), 2u);
    // The margin absorbs rounding in the subtraction of two clock readings. There is no upper
    // limit, because a timer fires on the first frame at or after its time.
    for (double seconds : waited) EXPECT_GE(seconds, 3.0 - 1e-9);
    EXPECT_TRUE(NoControllerReceived());
    // The same body every time.
    const auto requests = server.Received(Queue);
    EXPECT_EQ(requests[0].body, requests[2].body);
}

TEST_F(ZelkaAttemptsTest, AnAnswerAfterAFailedAttemptIsUsed) {
    // Used in order: the first attempt gets the 503 and the second the usable answer.
    server.Script(Queue, {ScriptedReply{503, ""},
                          ScriptedReply{200, R"({"app":"com.brindle.zoofold","ad_units":{
                              "rewarded":[{"app_id":"r1","assets":{"video":"https://c/r.mp4"}}]}})"}});
    Start();
    ASSERT_TRUE(Until([&] { return !Controller(AdUnit::Rewarded).received.empty(); }));
    EXPECT_EQ(server.Count(Queue), 2u);
    EXPECT_EQ(Lines(LogLevel::Warning, "Http return code: ServiceUnavailable.").size(), 1u);
    // One failure costs one wait, and the success ends the loop before a third attempt.
    EXPECT_EQ(waits.size(), 1u);
}

TEST_F(ZelkaAttemptsTest, NoResponseCountsAsAFailedAttemptWithCodeZero) {
    const std::string refused = "http://127.0.0.1:1/";
    test_servers::FaultServer resets(test_servers::FaultServerOptions{.resetConnections = true});
    // Two ways to get no response: a connection that is refused, and one that is accepted and then
    // reset.
    for (const std::string& url : {refused, resets.Url("/")}) {
        config->serviceUrl = url;
        Start();
        ASSERT_TRUE(Until([&] {
            // The log keeps growing over both runs, so the first is over when one such line exists
            // and the second when there are two.
            return Lines(LogLevel::Error, "[zelka] Could not fetch queue data after 3").size() ==
                   (url == refused ? 1u : 2u);
        })) << url;
    }
    // Two addresses with three attempts each give six lines.
    EXPECT_EQ(Lines(LogLevel::Warning, "Http return code: 0. Waiting 3 seconds").size(), 6u);
    // The reset server saw all three attempts of its run, so these failures came from the reset
    // and not from a failed connect.
    EXPECT_EQ(resets.Requests(), 3u) << "each attempt reset";
    // Failures of the transport stay in the retry path; this line is reserved for answers that
    // arrive but cannot be read.
    EXPECT_TRUE(Lines(LogLevel::Error, "Exception during communication").empty());
}

TEST_F(ZelkaAttemptsTest, NoContentLeavesEveryUnitWithoutData) {
    server.Script(Queue, {ScriptedReply{204, ""}});
    Start();
    ASSERT_TRUE(
        UntilLogged("[zelka] queue request was successful, but no content is available "
                    "for this app.",
                    LogLevel::Info));
    // A 204 counts as success, so it is not retried.
    EXPECT_EQ(server.Count(Queue), 1u);
    // The controllers are not called at all, not even with an empty list.
    EXPECT_TRUE(NoControllerReceived());
}

// ---- answers

constexpr const char* FullAnswer = R"({"app":"com.brindle.zoofold","ad_units":{
  "banner":[{"app_id":"b1","app_store_product_page_id":"p1","alternative_click_url":"https://alt",
             "app_name":"Banner App","click_url":"https://c/click","impression_url":"https://c/imp",
             "app_type":"image","assets":{"standard":"https://c/b.png","ipad":"https://c/b-ipad.png"}},
            {"app_id":"b2","assets":{"standard":"https://c/b2.png"}}],
  "video":[{"app_id":"e1","assets":{"video":"https://c/e.mp4"}}],
  "interstitial":[{"app_id":"i1","assets":{"html":"https://c/i.html","video":"https://c/i.mp4"}}],
  "rewarded":[{"app_id":"r1","assets":{"html":"https://c/r.html","video":"https://c/r.mp4"}}]}})";

TEST_F(ZelkaAttemptsTest, EachUnitReceivesItsEntriesInServerOrder) {
    server.Script(Queue, {ScriptedReply{200, FullAnswer}});
    Start();
    // Waits for the rewarded unit and then checks the rest, so it relies on the other units having
    // been served by the time this one is seen.
    ASSERT_TRUE(Until([&] { return !Controller(AdUnit::Rewarded).received.empty(); }));
    for (const auto& [unit, controller] : controllers)
        ASSERT_EQ(controller->received.size(), 1u) << tessary::AdUnitName(unit);

    const auto& banners = Controller(AdUnit::Banner).received[0];
    ASSERT_EQ(banners.size(), 2u);
    const tessary::WaterfallEntry& b = banners[0];
    EXPECT_EQ(b.internalId, "b1");
    // The answer names no placement, so this value comes from the connector.
    EXPECT_EQ(b.targetPlacement, "default");
    // Banner elements bring no page of their own; the container comes from the config.
    EXPECT_EQ(b.hostAssetUrl, config->bannerHtmlContainer);
    // The content address is filed under "video" even for an image banner. At the default width of
    // 320 it is the "standard" creative, which also serves as creationId.
    EXPECT_EQ(b.contentAssetsUrl.at("video"), "https://c/b.png");
    EXPECT_EQ(b.creationId, "https://c/b.png");
    EXPECT_EQ(b.impressionUrl, "https://c/imp");
    EXPECT_EQ(b.clickUrl, "https://c/click");
    EXPECT_EQ(b.displayName, "Banner App");
    EXPECT_EQ(b.mediaType, "image");
    EXPECT_EQ(b.appStoreProductPageId, "p1");
    EXPECT_EQ(b.alternativeClickUrl, "https://alt");
    // The second element has no optional members and still arrives, in its place after the first.
    EXPECT_EQ(banners[1].internalId, "b2");

    const auto& square = Controller(AdUnit::EmbeddedSquare).received[0].at(0);
    // An embedded square comes without a page, and unlike banners it gets none from the config.
    EXPECT_EQ(square.hostAssetUrl, "");
    EXPECT_EQ(square.contentAssetsUrl.at("video"), "https://c/e.mp4");
    for (AdUnit unit : {AdUnit::Interstitial, AdUnit::Rewarded}) {
        const auto& entry = Controller(unit).received[0].at(0);
        const std::string prefix = unit == AdUnit::Interstitial ? "https://c/i" : "https://c/r";
        EXPECT_EQ(entry.hostAssetUrl, prefix + ".html");
        EXPECT_EQ(entry.contentAssetsUrl.at("video"), prefix + ".mp4");
        EXPECT_EQ(entry.creationId, prefix + ".mp4");
    }
    // Members left out by the second banner and the other units are not reported as problems.
    EXPECT_TRUE(Lines(LogLevel::Warning, "[zelka]").empty());
}

TEST_F(ZelkaAttemptsTest, WideBannersTakeTheTabletCreative) {
    // Must be set before the answer arrives, since the width selects the creative.
    bannerWidth = 728.0f;
    server.Script(Queue, {ScriptedReply{200, FullAnswer}});
    Start();
    ASSERT_TRUE(Until([&] { return !Controller(AdUnit::Banner).received.empty(); }));
    const auto& banners = Controller(AdUnit::Banner).received[0];
    EXPECT_EQ(banners[0].creationId, "https://c/b-ipad.png");
    // This banner offers only "standard". The connector does not fall back to it, yet keeps the
    // entry with an empty address.
    EXPECT_EQ(banners[1].creationId, "") << "no tablet creative given";
}

TEST_F(ZelkaAttemptsTest, AnEmptyBannerQueueIsWarnedAndTheOthersStillArrive) {
    // The other three units carry elements without assets, which is enough for a delivery.
    server.Script(Queue, {ScriptedReply{200, R"({"app":"com.brindle.zoofold","ad_units":{
        "banner":[],"video":[{"app_id":"e1"}],"interstitial":[{"app_id":"i1"}],
        "rewarded":[{"app_id":"r1"}]}})"}});
    Start();
    ASSERT_TRUE(Until([&] { return !Controller(AdUnit::Rewarded).received.empty(); }));
    EXPECT_EQ(Lines(LogLevel::Warning,
                    "[zelka] Response for banners was successful, but the "
                    "queue is empty!")
                  .size(),
              1u);
    // The same text without the unit's name, to show that no other unit was reported as empty.
    EXPECT_EQ(Lines(LogLevel::Warning, "but the queue is empty!").size(), 1u);
    // An empty queue is not handed over as an empty list; the controller keeps what it had.
    EXPECT_TRUE(Controller(AdUnit::Banner).received.empty());
    EXPECT_EQ(Controller(AdUnit::EmbeddedSquare).received.size(), 1u);
    EXPECT_EQ(Controller(AdUnit::Interstitial).received.size(), 1u);
}

TEST_F(ZelkaAttemptsTest, OnlyTheRewardedUnitIsAskedForAndRead) {
    config->queryForBanners = config->queryForEmbeddedSquare = config->queryForInterstitials =
        false;
    // The server offers all four units anyway, to show that the switches also govern what is read
    // from an answer.
    server.Script(Queue, {ScriptedReply{200, FullAnswer}});
    Start();
    ASSERT_TRUE(Until([&] { return !Controller(AdUnit::Rewarded).received.empty(); }));
    EXPECT_EQ(Bodies(Queue).at(0)["ad_units"], json::parse(R"(["rewarded"])"));
    // These units had entries in the answer, but they were not asked for and so are not delivered.
    EXPECT_TRUE(Controller(AdUnit::Banner).received.empty());
    EXPECT_TRUE(Controller(AdUnit::EmbeddedSquare).received.empty());
    EXPECT_TRUE(Controller(AdUnit::Interstitial).received.empty());
}

// Answers the exchange cannot use, or uses in part.
struct AnswerCase {
    const char* name;
    const char* body;
    // Shared by all lines of the case, so a case cannot mix warnings and errors.
    LogLevel level;
    // Must hold at least one line, because the test waits for the first.
    std::vector<std::string> lines;        // each logged once
    std::vector<std::string> rewardedIds;  // what the rewarded controller receives; empty: none
};

class ZelkaAnswerTest : public ZelkaAttemptsTest,
                        public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ZelkaAnswerTest, IsLoggedAndOnlyItsBadPartsLeftOut) {
    const AnswerCase& c = GetParam();
    // Leaves one unit on, so the others do not add warnings about empty queues to the lines a case
    // expects.
    config->queryForBanners = config->queryForEmbeddedSquare = config->queryForInterstitials =
        false;
    server.Script(Queue, {ScriptedReply{200, c.body}});
    Start();
    ASSERT_TRUE(Until([&] { return !Lines(c.level, c.lines.front()).empty(); }));
    // The wait ends at the first line; a few more frames let the remaining lines and the delivery
    // follow.
    Frames(5);
    for (const std::string& line : c.lines) EXPECT_EQ(Lines(c.level, line).size(), 1u) << line;
    std::vector<std::string> ids;
    // Flattens all deliveries into one list, so a second, unexpected delivery would show up as
    // extra ids.
    for (const auto& list : Controller(AdUnit::Rewarded).received)
        for (const auto& entry : list) ids.push_back(entry.internalId);
    EXPECT_EQ(ids, c.rewardedIds);
    EXPECT_EQ(server.Count(Queue), 1u) << "a bad answer is not retried";
}

// A body that is not JSON or has no "ad_units" is an error, while a literal null is just a
// warning. A foreign app id is reported and the entries are used all the same. Indexes in the
// messages count positions in the server's array: elements 1 and 2 are dropped and r1 and r4 stay.
// One unsuitable address, page or video, drops the whole creation; r3 passes since both of its
// addresses begin with https. A wrongly typed queue is ignored and then also reported as empty.
INSTANTIATE_TEST_SUITE_P(
    Answers, ZelkaAnswerTest,
    ::testing::Values(
        AnswerCase{"NotJson",
                   "<html>gateway</html>",
                   LogLevel::Error,
                   {"[zelka] Exception during communication with server.\nThe queue response "
                    "does not parse as JSON"},
                   {}},
        AnswerCase{"NoAdUnits",
                   R"({"app":"com.brindle.zoofold"})",
                   LogLevel::Error,
                   {"[zelka] Exception during communication with server.\nThe queue response has "
                    "no \"ad_units\" object."},
                   {}},
        AnswerCase{"Null",
                   "null",
                   LogLevel::Warning,
                   {"[zelka] Queue response was successful, but the response body is null!"},
                   {}},
        AnswerCase{"OtherApp",
                   R"({"app":"com.other","ad_units":{"rewarded":[{"app_id":"r1"}]}})",
                   LogLevel::Warning,
                   {"[zelka] Queue response has a different app id than queried!. Queried: "
                    "`com.brindle.zoofold` Got: `com.other`"},
                   {"r1"}},
        AnswerCase{"WrongTypesAndUnknownUnits",
                   R"({"app":"com.brindle.zoofold","ad_units":{"popup":[1],
                       "rewarded":[{"app_id":"r1"},{"app_id":["x"]},7,{"app_id":"r4"}]}})",
                   LogLevel::Warning,
                   {"[zelka] Queue response: ad_units.rewarded[1].app_id: an array, expected a "
                    "text; element skipped.",
                    "[zelka] Queue response: ad_units.rewarded[2]: a number, expected an object; "
                    "element skipped.",
                    "[zelka] Queue response: ad_units.popup: unknown ad unit; ignored."},
                   {"r1", "r4"}},
        AnswerCase{"HostileCreativeAddresses",
                   R"({"app":"com.brindle.zoofold","ad_units":{"rewarded":[
                       {"app_id":"r1","assets":{"html":"https://c/r.html","video":"file:///etc/passwd"}},
                       {"app_id":"r2","assets":{"html":"../../../../etc/cron.d/x","video":"https://c/v"}},
                       {"app_id":"r3","assets":{"html":"https://c/ok.html","video":"https://c/../../v.mp4"}}]}})",
                   LogLevel::Warning,
                   {"[zelka] Skipped a Rewarded creation of 'r1': 'file:///etc/passwd' is not an "
                    "http or https address.",
                    "[zelka] Skipped a Rewarded creation of 'r2': '../../../../etc/cron.d/x' is "
                    "not an http or https address."},
                   {"r3"}},
        AnswerCase{"RewardedWrongType",
                   R"({"app":"com.brindle.zoofold","ad_units":{"rewarded":"soon"}})",
                   LogLevel::Warning,
                   {"[zelka] Queue response: ad_units.rewarded: a text, expected an array; "
                    "ignored.",
                    "[zelka] Response for rewarded was successful, but the queue is empty!"},
                   {}}),
    [](const ::testing::TestParamInfo<AnswerCase>& param) { return param.param.name; });

TEST_F(ZelkaAttemptsTest, AMissingControllerDropsOnlyItsUnit) {
    // The entry stays in the map with a null pointer, so the lookup returns null where a removed
    // entry would make at() throw.
    controllers[AdUnit::Banner] = nullptr;
    server.Script(Queue, {ScriptedReply{200, FullAnswer}});
    source.emplace(Environment());
    source->Initialize([this](AdUnit unit) -> std::shared_ptr<tessary::IAdUnitController> {
        return controllers.at(unit);
    });
    ASSERT_TRUE(Until([&] { return !Controller(AdUnit::Rewarded).received.empty(); }));
    EXPECT_EQ(Lines(LogLevel::Error,
                    "[zelka] Could not communicate with Ad Controller to set "
                    "waterfalls data")
                  .size(),
              1u);
    // Served although the banner hand-over before it failed.
    EXPECT_EQ(Controller(AdUnit::Interstitial).received.size(), 1u);
}

TEST_F(ZelkaAttemptsTest, AHugeAnswerLogsABoundedNumberOfProblems) {
    std::string body = R"({"app":"com.brindle.zoofold","ad_units":{"rewarded":[)";
    // 500 numbers where objects are expected, then one valid element after the last comma, so the
    // array has 501 elements and the text stays valid JSON.
    for (int i = 0; i < 500; ++i) body += "1,";
    body += R"({"app_id":"r"}]}})";
    config->queryForBanners = config->queryForEmbeddedSquare = config->queryForInterstitials =
        false;
    server.Script(Queue, {ScriptedReply{200, body}});
    Start();
    ASSERT_TRUE(Until([&] { return !Controller(AdUnit::Rewarded).received.empty(); }));
    // The first 20 problems are logged one by one and one more line sums up the rest: 500 - 20 =
    // 480, and 20 + 1 = 21 lines.
    EXPECT_EQ(Lines(LogLevel::Warning, "[zelka] Queue response: ").size(), 21u);
    EXPECT_EQ(
        Lines(LogLevel::Warning, "[zelka] Queue response: 480 more problems not shown.").size(),
        1u);
    // The limit applies to the log and not to the reading: the valid element behind all the bad
    // ones is still found.
    EXPECT_EQ(Controller(AdUnit::Rewarded).received[0].size(), 1u);
}

}  // namespace zelka_source_test
