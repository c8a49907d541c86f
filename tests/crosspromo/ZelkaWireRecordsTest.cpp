// The cross-promotion server's records on the wire: every member written (absent texts as null),
// names matched exactly, unknown members ignored, and bad parts of a queue answer left out one
// element at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crosspromo/zelka/ZelkaWireRecords.h"

namespace {

using nlohmann::json;
using tessary::ParseQueueResponse;
using tessary::QueueResponseError;

// idfv is left unset on purpose, so the record must hold it as null instead of dropping it. Both
// sides are compared as parsed JSON, where member order and spacing do not count; a missing or
// extra member still fails.
TEST(ZelkaWireRecordsTest, QueueRequestWritesEveryMemberWithAbsentTextsAsNull) {
    tessary::QueuePayload payload;
    payload.idfa = std::string(tessary::ZeroAdvertisingId);
    payload.appId = "com.brindle.zoofold";
    payload.deviceRegion = "AT";
    payload.deviceLanguage = "de";
    payload.adUnits = {"banner", "rewarded"};
    const json written = json::parse(tessary::wire::ToJsonText(payload));
    EXPECT_EQ(written, json::parse(R"({"idfa":"00000000-0000-0000-0000-000000000000",
        "idfv":null,"app_id":"com.brindle.zoofold","device_region":"AT",
        "device_language":"de","ad_units":["banner","rewarded"]})"));
    // The comparison above cannot see whitespace, so compactness is checked on the text itself.
    // This works only while no value in the payload contains a space.
    EXPECT_EQ(tessary::wire::ToJsonText(payload).find(' '), std::string::npos) << "compact";
}

// The five texts left unset (tracking_idfv, promoted_app_name, promoted_app_type and url among
// them) would have to appear as null; here four are unset and each is expected as such. The whole
// object is compared, so a new member in the record needs a line here too.
TEST(ZelkaWireRecordsTest, EventBodyCarriesTheBaseMembersAndTheEventMembers) {
    tessary::EventPayload event;
    event.trackingIdfa = "id";
    event.appId = "com.brindle.zoofold";
    event.eventType = "display";
    event.placementName = "default";
    event.promotedAppId = "com.brindle.other";
    event.asset = "https://cdn/x.mp4";
    EXPECT_EQ(tessary::wire::ToJson(event), json::parse(R"({"tracking_idfa":"id",
        "tracking_idfv":null,"app_id":"com.brindle.zoofold","event_type":"display",
        "placement_name":"default","promoted_app_name":null,"promoted_app_id":"com.brindle.other",
        "promoted_app_type":null,"url":null,"asset":"https://cdn/x.mp4"})"));
}

TEST(ZelkaWireRecordsTest, SignatureRecordsKeepTheirDefaultsAndNumberRanges) {
    // A default-constructed request is written without setting anything, which pins the defaults:
    // version and fidelity type have values, while an unset text is null.
    const json request = tessary::wire::ToJson(tessary::SignRequest{});
    EXPECT_EQ(request["api_version"], "2.1");
    EXPECT_EQ(request["fidelity_type"], 0);
    EXPECT_TRUE(request["promoted_app_id"].is_null());

    tessary::wire::WireProblems problems;
    tessary::SignResponse signature;
    // Both numbers sit at an edge. 65535 is the largest unsigned 16-bit value. The timestamp is
    // -(2^53 + 1), which a double cannot hold, so a reader going through floating point would
    // yield -9007199254740992 and fail below.
    tessary::wire::FromJson(json::parse(R"({"nonce":"n","signature":"s","campaign_id":65535,
                        "timestamp":-9007199254740993,"source_app":"a"})"),
                            signature, problems);
    EXPECT_EQ(signature.Nonce(), "n");
    EXPECT_EQ(signature.CampaignId(), 65535);
    EXPECT_EQ(signature.Timestamp(), -9007199254740993);
    // The accessor's name differs from the wire name: this value arrives as source_app.
    EXPECT_EQ(signature.PromotingAppId(), "a");
    // A text missing from the signature reads as an empty string, unlike the queue records, where
    // a missing text is an absent optional.
    EXPECT_EQ(signature.PromotedAppId(), "");
    // One past the range, below the range, a fraction, and a number sent as text. Each must be
    // refused instead of wrapped, truncated or converted; 65536 cut to 16 bits would otherwise
    // pass as campaign 0.
    for (const char* bad : {R"({"campaign_id":65536})", R"({"campaign_id":-1})",
                            R"({"campaign_id":1.5})", R"({"timestamp":"1"})"}) {
        tessary::SignResponse read;
        // Unlike a queue answer, a signature is not read in part: one wrong member throws for the
        // whole record.
        EXPECT_THROW(tessary::wire::FromJson(json::parse(bad), read, problems),
                     tessary::wire::WireTypeError)
            << bad;
    }
}

TEST(ZelkaWireRecordsTest, QueueAnswerReadsEveryMemberOfEveryUnit) {
    const auto parsed = ParseQueueResponse(R"({"app":"com.brindle.zoofold","extra":{"x":1},
      "ad_units":{
        "banner":[{"app_id":"b1","app_store_product_page_id":"p","alternative_click_url":"alt",
                   "app_name":"B One","click_url":"click","impression_url":"imp",
                   "app_type":"image","assets":{"standard":"s.png","ipad":"i.png"}}],
        "interstitial":[{"app_id":"i1","assets":{"html":"h.html","video":"v.mp4"}}],
        "rewarded":[{"app_id":"r1","assets":{"html":"rh.html","video":"rv.mp4"}}],
        "video":[{"app_id":"e1","impression_url":null,"assets":{"video":"e.mp4"}}]}})");
    // Fatal, because the lines below dereference the response.
    ASSERT_TRUE(parsed.response);
    // The unknown member "extra" must not be reported either, so unknown top-level names pass
    // silently, while an unknown name inside ad_units is a problem (see the cases further down).
    EXPECT_TRUE(parsed.problems.empty());
    const tessary::QueueResponse& r = *parsed.response;
    EXPECT_EQ(r.app, "com.brindle.zoofold");
    const auto& b = r.adUnits->banner->at(0);
    EXPECT_EQ(b.appId, "b1");
    EXPECT_EQ(b.appStoreProductPageId, "p");
    EXPECT_EQ(b.alternativeClickUrl, "alt");
    EXPECT_EQ(b.appName, "B One");
    EXPECT_EQ(b.clickUrl, "click");
    EXPECT_EQ(b.impressionUrl, "imp");
    EXPECT_EQ(b.appType, "image");
    EXPECT_EQ(b.assets->standard, "s.png");
    EXPECT_EQ(b.assets->ipad, "i.png");
    EXPECT_EQ(r.adUnits->interstitial->at(0).assets->html, "h.html");
    EXPECT_EQ(r.adUnits->interstitial->at(0).assets->video, "v.mp4");
    EXPECT_EQ(r.adUnits->rewarded->at(0).assets->video, "rv.mp4");
    const auto& e = r.adUnits->video->at(0);
    EXPECT_EQ(e.assets->video, "e.mp4");
    EXPECT_FALSE(e.impressionUrl) << "null reads as absent";
    EXPECT_FALSE(e.clickUrl) << "missing reads as absent";
}

// A bad part of the answer costs that part only.
struct PartialCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    const char* body;
    std::vector<std::string> bannerIds;  // what the banner array keeps
    // Tells an array that was dropped from one that is present but kept nothing, since bannerIds
    // is empty in both cases.
    bool bannerArrayPresent;
    std::vector<std::string> problems;  // each a fragment of one problem line, in order
};

class ZelkaQueueAnswerPartsTest : public ::testing::TestWithParam<PartialCase> {};

TEST_P(ZelkaQueueAnswerPartsTest, LeavesOutOnlyTheBadPart) {
    // Every case body must carry ad_units with a rewarded array of one empty object, because the
    // checks at the end count on it.
    const PartialCase& c = GetParam();
    const auto parsed = ParseQueueResponse(c.body);
    ASSERT_TRUE(parsed.response);
    const auto& banner = parsed.response->adUnits->banner;
    ASSERT_EQ(banner.has_value(), c.bannerArrayPresent);
    std::vector<std::string> ids;
    if (banner)
        for (const auto& element : *banner) ids.push_back(element.appId.value_or("<none>"));
    EXPECT_EQ(ids, c.bannerIds);
    // The counts are compared first and fatally, so the loop stays in range and an unexpected
    // extra problem fails the case.
    ASSERT_EQ(parsed.problems.size(), c.problems.size())
        << ::testing::PrintToString(parsed.problems);
    for (std::size_t i = 0; i < c.problems.size(); ++i)
        EXPECT_NE(parsed.problems[i].find(c.problems[i]), std::string::npos) << parsed.problems[i];
    // The rewarded unit is never touched by a banner fault.
    ASSERT_TRUE(parsed.response->adUnits->rewarded);
    // The one element sent is an empty object, so this also shows that an element with no members
    // at all is kept.
    EXPECT_EQ(parsed.response->adUnits->rewarded->size(), 1u);
}

// Indexes in problem lines are positions in the array as sent: of a, 7 and c, the element at [1]
// is dropped and a and c stay. A fault inside assets costs the whole element, so WrongTypedAssets
// leaves an empty but present array, while a banner that is no array reads as absent. "Banner" is
// reported as an unknown unit, yet the misspelled "App_Id" inside an element raises no problem.
// Repeated elements are not merged.
INSTANTIATE_TEST_SUITE_P(
    Faults, ZelkaQueueAnswerPartsTest,
    ::testing::Values(
        PartialCase{"WrongTypedMember",
                    R"({"ad_units":{"banner":[{"app_id":"a"},{"app_id":7},{"app_id":"c"}],
                        "rewarded":[{}]}})",
                    {"a", "c"},
                    true,
                    {"ad_units.banner[1].app_id: a number, expected a text; element skipped"}},
        PartialCase{"WrongTypedAssets",
                    R"({"ad_units":{"banner":[{"app_id":"a","assets":["x"]},
                        {"app_id":"b","assets":{"standard":{"deep":1}}}],"rewarded":[{}]}})",
                    {},
                    true,
                    {"ad_units.banner[0].assets: an array, expected an object",
                     "ad_units.banner[1].assets.standard: an object, expected a text"}},
        PartialCase{"ElementNotAnObject",
                    R"({"ad_units":{"banner":[null,"x",{"app_id":"ok"}],"rewarded":[{}]}})",
                    {"ok"},
                    true,
                    {"ad_units.banner[0]: null, expected an object",
                     "ad_units.banner[1]: a text, expected an object"}},
        PartialCase{"UnitArrayWrongType",
                    R"({"ad_units":{"banner":{"app_id":"a"},"rewarded":[{}]}})",
                    {},
                    false,
                    {"ad_units.banner: an object, expected an array; ignored"}},
        PartialCase{"NamesAreCaseSensitive",
                    R"({"ad_units":{"Banner":[{"app_id":"x"}],
                        "banner":[{"App_Id":"x","app_id":"y"}],"rewarded":[{}]}})",
                    {"y"},
                    true,
                    {"ad_units.Banner: unknown ad unit"}},
        PartialCase{"AppWrongTypeAndUnknownUnit",
                    R"({"app":["x"],"ad_units":{"banner":[],"popup":[{}],"rewarded":[{}]}})",
                    {},
                    true,
                    {"app: an array, expected a text; ignored", "ad_units.popup: unknown ad unit"}},
        PartialCase{"RepeatedCreativeKeptTwice",
                    R"({"ad_units":{"banner":[{"app_id":"a","assets":{"standard":"s"}},
                        {"app_id":"a","assets":{"standard":"s"}}],"rewarded":[{}]}})",
                    {"a", "a"},
                    true,
                    {}}),
    [](const ::testing::TestParamInfo<PartialCase>& param) { return param.param.name; });

TEST(ZelkaWireRecordsTest, AnswersWithoutUsableUnitsThrowAndEmptyAnswersReadAsNothing) {
    // Empty text, bare whitespace and a JSON null all mean "no answer": the response is absent and
    // nothing is thrown.
    for (const char* body : {"", "  \n", "null"}) {
        const auto parsed = ParseQueueResponse(body);
        EXPECT_FALSE(parsed.response) << '"' << body << '"';
    }
    // Balanced brackets, so the depth is the point: 100000 nested arrays could exhaust the stack
    // of a parser that recurses per level. It has to end in the ordinary exception.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The bodies are text that is not JSON, JSON cut short, roots that are not objects, ad_units
    // missing, null or of the wrong type, and bytes that are never valid UTF-8. All must surface
    // as QueueResponseError, so callers need not catch the JSON library's own exceptions. The
    // message prints 40 characters at most, which keeps the deep body out of the log.
    for (const std::string& body :
         {std::string("<html>busy</html>"), std::string(R"({"ad_units":)"), std::string("[]"),
          std::string("42"), std::string(R"({"app":"x"})"), std::string(R"({"ad_units":null})"),
          std::string(R"({"ad_units":"banner"})"), std::string("{\"app\":\"\xff\xfe\"}"), deep})
        EXPECT_THROW((void)ParseQueueResponse(body), QueueResponseError) << body.substr(0, 40);
}

}  // namespace
