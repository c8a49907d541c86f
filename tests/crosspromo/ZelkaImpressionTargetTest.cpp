// The display-event impression target against a scripted loopback server: which impressions it
// takes, the event body member by member, the identifier the consents allow, and send failures
// that still count the impression.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crosspromo/zelka/ZelkaImpressionTarget.h"
#include "tests/crosspromo/ZelkaFixture.h"

namespace zelka_impression_test {

using engine::LogLevel;
using nlohmann::json;
using tessary::AdUnit;
using tessary::ConsentStatus;
using tessary::ConsentType;
using tessary::DisplayedAdInfo;
using zelka_test::ScriptedReply;

constexpr const char* Event = "/api/event";
// Has to equal the identifier in FakeAdvertisingIdService::answer, which the target fetches and
// sends.
constexpr const char* DeviceId = "38400000-8cf0-11bd-b23e-10b96e40000d";
// Expected in tracking_idfa whenever the advertising-identifier consent is anything but granted.
constexpr const char* Zero = "00000000-0000-0000-0000-000000000000";

// Starts each test from the case where an impression is taken: both consents granted and the
// server answering 200. A test then changes just the condition it is about.
class ZelkaImpressionTargetTest : public zelka_test::ZelkaFixture {
  protected:
    void SetUp() override {
        ZelkaFixture::SetUp();
        // Written straight into the map, as no target exists yet that would have to be told.
        consent.statuses[ConsentType::AdvertisingIdentifier] = ConsentStatus::Granted;
        consent.statuses[ConsentType::Analytics] = ConsentStatus::Granted;
        server.Script(Event, {ScriptedReply{200, "{}"}});
    }
    tessary::ZelkaImpressionTarget& Start() {
        // emplace() destroys an earlier target first, so a second Start() in one test begins with
        // fresh state. The log and the server's records carry over.
        target.emplace(Environment());
        target->Initialize();
        Frames(1);
        return *target;
    }
    // Runs frames until the task ends and returns whether the target took the impression. Start()
    // must have been called, since the optional is dereferenced. EXPECT is used because ASSERT
    // cannot stand in a function that returns a value.
    bool Impress(AdUnit unit, DisplayedAdInfo info = Shown()) {
        auto task = target->ExecuteImpression(unit, std::move(info));
        EXPECT_TRUE(Until([&] { return task.IsCompleted(); }));
        return task.Result();
    }
    // Leaves impressionTrackingUrl unset, which is what makes the target take the creation; the
    // other values reappear in the event body.
    static DisplayedAdInfo Shown() {
        DisplayedAdInfo info;
        info.placementIdentifier = "default";
        info.creationId = "https://cdn.example/r.mp4";
        info.promotedAppId = "com.brindle.other";
        info.promotedAppName = "Other Game";
        info.clickTrackingUrl = "https://zelka.example/click/1";
        info.promotedMediaType = "video";
        return info;
    }

    std::optional<tessary::ZelkaImpressionTarget> target;
};

TEST_F(ZelkaImpressionTargetTest, EventBodyCarriesTheDisplayMemberByMember) {
    EXPECT_EQ(Start().Priority(), -10);
    // The embedded square reports "default" and not a name of its own. Impress() waits for each
    // send, so requests[i] belongs to units[i].
    const struct {
        AdUnit unit;
        const char* placement;
    } units[] = {{AdUnit::Banner, "banner"},
                 {AdUnit::Interstitial, "interstitial"},
                 {AdUnit::Rewarded, "rewarded"},
                 {AdUnit::EmbeddedSquare, "default"}};
    for (const auto& u : units) EXPECT_TRUE(Impress(u.unit)) << u.placement;
    const auto requests = server.Received(Event);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].contentType, "application/json; charset=utf-8");
    for (std::size_t i = 0; i < 4; ++i) {
        const json body = json::parse(requests[i].body);
        // Compares whole objects, so an extra or missing member fails as well as a wrong value.
        // placement_name follows the unit and not the info's placementIdentifier;
        // promoted_app_type comes from promotedMediaType, asset from creationId, and tracking_idfv
        // must be present as null.
        EXPECT_EQ(body, json({{"tracking_idfa", DeviceId},
                              {"tracking_idfv", nullptr},
                              {"app_id", "com.brindle.zoofold.android"},
                              {"event_type", "display"},
                              {"placement_name", units[i].placement},
                              {"promoted_app_name", "Other Game"},
                              {"promoted_app_id", "com.brindle.other"},
                              {"promoted_app_type", "video"},
                              {"url", "https://zelka.example/click/1"},
                              {"asset", "https://cdn.example/r.mp4"}}));
    }
}

TEST_F(ZelkaImpressionTargetTest, CreationsWithTheirOwnAddressAndDeniedAnalyticsAreNotTaken) {
    Start();
    DisplayedAdInfo tracked = Shown();
    // Refused although both consents are granted. The address points at the scripted server, so
    // the final check also proves that the target did not call it.
    tracked.impressionTrackingUrl = server.Url("/imp");
    EXPECT_FALSE(Impress(AdUnit::Banner, tracked));
    for (ConsentStatus advertising :
         {ConsentStatus::Granted, ConsentStatus::Denied, ConsentStatus::Unknown}) {
        // Changed without notifying anyone: the refusals show that the analytics status is read
        // when the impression comes in. All three advertising statuses are tried because none of
        // them may outweigh the denial.
        consent.statuses[ConsentType::AdvertisingIdentifier] = advertising;
        consent.statuses[ConsentType::Analytics] = ConsentStatus::Denied;
        EXPECT_FALSE(Impress(AdUnit::Rewarded));
    }
    EXPECT_TRUE(server.Received().empty());
}

TEST_F(ZelkaImpressionTargetTest, TheIdentifierGoesOutOnlyWhileGranted) {
    Start();
    EXPECT_EQ(advertisingId.queries, 1);
    const struct {
        ConsentStatus status;
        const char* sent;
    } cases[] = {{ConsentStatus::Granted, DeviceId},
                 // The fetched identifier stays stored but is not sent.
                 {ConsentStatus::Unknown, Zero},
                 {ConsentStatus::Denied, Zero},
                 {ConsentStatus::Granted, DeviceId}};
    for (const auto& c : cases) {
        // The first case grants what is already granted, which still raises the change and so
        // leads to a fetch.
        consent.Decide(ConsentType::AdvertisingIdentifier, c.status);
        Frames(1);
        ASSERT_TRUE(Impress(AdUnit::Interstitial));
        EXPECT_EQ(Bodies(Event).back()["tracking_idfa"], c.sent);
    }
    // One fetch at the start, one for the first case and one for the last make three; Unknown and
    // Denied add none.
    EXPECT_EQ(advertisingId.queries, 3) << "each grant fetches anew";
    EXPECT_EQ(Bodies(Event).size(), 4u);
}

TEST_F(ZelkaImpressionTargetTest, LaterGrantFetchesAndNoConsentServiceSendsTheFetchedId) {
    // Replaces the grant from SetUp(), so starting has nothing it may fetch.
    consent.statuses[ConsentType::AdvertisingIdentifier] = ConsentStatus::Unknown;
    Start();
    EXPECT_EQ(advertisingId.queries, 0);
    consent.Decide(ConsentType::Analytics, ConsentStatus::Granted);
    EXPECT_EQ(advertisingId.queries, 0) << "other types change nothing";
    consent.Decide(ConsentType::AdvertisingIdentifier, ConsentStatus::Granted);
    Frames(1);
    EXPECT_EQ(advertisingId.queries, 1);
    ASSERT_TRUE(Impress(AdUnit::Banner));
    EXPECT_EQ(Bodies(Event).back()["tracking_idfa"], DeviceId);

    // The second target finds no consent service. It warns once, fetches without asking and takes
    // the impression, with no analytics status to consult.
    withConsent = false;
    Start();
    EXPECT_EQ(Lines(LogLevel::Warning,
                    "[zelka] Consent Service implementation is not available "
                    "in project. App might be liable for using IDFA w/o "
                    "consent.")
                  .size(),
              1u);
    ASSERT_TRUE(Impress(AdUnit::Banner));
    EXPECT_EQ(Bodies(Event).back()["tracking_idfa"], DeviceId);
}

TEST_F(ZelkaImpressionTargetTest, AFailedFetchKeepsTheIdentifierItHad) {
    Start();
    // The fetch made by Start() has succeeded, so there is an identifier to keep when the next one
    // fails.
    advertisingId.throws = true;
    consent.Decide(ConsentType::AdvertisingIdentifier, ConsentStatus::Granted);
    // Checked without running a frame: the fake throws from the call, so the error is logged while
    // Decide() is still raising.
    EXPECT_EQ(Lines(LogLevel::Error,
                    "[zelka] Error fetching Advertising Identifier. platform bridge gone")
                  .size(),
              1u);
    ASSERT_TRUE(Impress(AdUnit::Banner));
    EXPECT_EQ(Bodies(Event).back()["tracking_idfa"], DeviceId);
}

TEST_F(ZelkaImpressionTargetTest, SendFailuresAreLoggedAndTheImpressionStillCounts) {
    Start();
    // Replaces the 200 script from SetUp() and begins at its first reply.
    server.Script(Event, {ScriptedReply{500, "boom"}});
    EXPECT_TRUE(Impress(AdUnit::Rewarded));
    // The log line must quote the payload exactly as it went over the wire, so the expected text
    // is built from the recorded body.
    const std::string sent = server.Received(Event).back().body;
    EXPECT_EQ(Lines(LogLevel::Error,
                    "[zelka] Impression event failed server-side.\nHttp "
                    "code:InternalServerError\nMessage:\nboom\nPayload: " +
                        sent)
                  .size(),
              1u);
    EXPECT_EQ(server.Count(Event), 1u) << "one attempt";

    // Nothing is expected to listen on port 1, so the connection fails before any response. That
    // is logged as a warning, while the 500 above was an error.
    config->serviceUrl = "http://127.0.0.1:1/";
    EXPECT_TRUE(Impress(AdUnit::Rewarded));
    EXPECT_EQ(Lines(LogLevel::Warning,
                    "[zelka] Failed to send impression event.\nException:"
                    "http://127.0.0.1:1/api/event\nMessage:\n")
                  .size(),
              1u);

    config->serviceUrl = "no address";
    EXPECT_TRUE(Impress(AdUnit::Rewarded));
    EXPECT_FALSE(Lines(LogLevel::Warning, "[zelka] Failed to send impression event.").empty() &&
                 Lines(LogLevel::Error, "[zelka] Impression event failed client-side.").empty());
}

TEST_F(ZelkaImpressionTargetTest, AUnitOutsideTheFourIsRaised) {
    Start();
    // Calls the target directly because the exception does not leave ExecuteImpression(): it is
    // kept in the task, complete without a frame, and rethrown by Result().
    auto task = target->ExecuteImpression(static_cast<AdUnit>(9), Shown());
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_THROW((void)task.Result(), std::out_of_range);
    EXPECT_TRUE(server.Received().empty());
}

}  // namespace zelka_impression_test
