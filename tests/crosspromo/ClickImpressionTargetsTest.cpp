// The click targets and the default impression target against a scripted loopback server: the
// store redirect opened in the store app, the alternative click address, the ranking that
// leaves a click without addresses unhandled, and impression attempts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crosspromo/targets/DefaultClickTarget.h"
#include "crosspromo/targets/DefaultImpressionTarget.h"
#include "crosspromo/targets/RedirectAndOpenStoreClickTarget.h"
#include "framework/web/HttpClient.h"
#include "tests/crosspromo/ZelkaFixture.h"

namespace click_targets_test {

using engine::LogLevel;
using tessary::AdUnit;
using tessary::DisplayedAdInfo;
using tessary::RedirectAndOpenStoreClickTarget;
using zelka_test::ScriptedReply;

class ClickImpressionTargetsTest : public zelka_test::ZelkaFixture {
  protected:
    void SetUp() override {
        ZelkaFixture::SetUp();
        // Records each address instead of opening it and reports success. Addresses the engine
        // refuses never get here.
        E().App().SetUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // Runs until the task completes and then takes its result. A failed task throws from Result(),
    // so tests that expect a failure look at the task themselves.
    template <class T>
    T Await(const tessary::Task<T>& task) {
        EXPECT_TRUE(Until([&] { return task.IsCompleted(); }));
        return task.Result();
    }
    // Addresses left out stay empty, which the targets treat as not given.
    static DisplayedAdInfo Info(std::string click, std::string alternative = {},
                                std::string impression = {}) {
        DisplayedAdInfo info;
        info.placementIdentifier = "default";
        info.promotedAppId = "com.brindle.other";
        info.clickTrackingUrl = std::move(click);
        info.alternativeClickUrl = std::move(alternative);
        info.impressionTrackingUrl = std::move(impression);
        return info;
    }

    RedirectAndOpenStoreClickTarget redirect;
    tessary::DefaultClickTarget fallback;
    tessary::DefaultImpressionTarget impressions;
    std::vector<std::string> opened;  // what reached the system's opener
};

TEST_F(ClickImpressionTargetsTest, TargetsRankAsTheServiceSortsThem) {
    EXPECT_EQ(redirect.Priority(), 80);
    EXPECT_EQ(fallback.Priority(), -1000);
    EXPECT_EQ(impressions.Priority(), 0);
}

// The host alone decides, whatever its letter case, user part or port, and subdomains count too.
// The query is kept, while the path and the fragment are dropped:
// "/store/apps/details?id=com.x&referrer=zf#top" becomes "details?id=com.x&referrer=zf". The
// store's name inside another site's query changes nothing.
TEST(StoreAddressTest, GooglePlayPagesOpenInTheStoreApp) {
    const struct {
        const char* destination;
        const char* opened;
    } cases[] = {
        {"https://play.google.com/store/apps/details?id=com.x&referrer=zf#top",
         "market://details?id=com.x&referrer=zf"},
        {"https://PLAY.Google.com/store", "market://details"},
        {"https://user@play.google.com:443/x?id=1", "market://details?id=1"},
        {"https://eu.play.google.com/store?id=2", "market://details?id=2"},
        {"https://example.com/go?to=play.google.com", "https://example.com/go?to=play.google.com"},
        {"https://store.example/apps/x", "https://store.example/apps/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedirectAndOpenStoreClickTarget::StoreAddressFor(c.destination), c.opened)
            << c.destination;
}

struct RedirectCase {
    const char* name;
    ScriptedReply reply;
    // Whether the target claims the click. It can be true although nothing was opened, as the file
    // address case shows.
    bool handled;
    const char* opened;  // "%s" stands for the server's address; empty: nothing opened
};

class RedirectClickTest : public ClickImpressionTargetsTest,
                          public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(RedirectClickTest, FollowsOneStepAndOpensWhereItLeads) {
    const RedirectCase& c = GetParam();
    // Replies are scripted by path alone, so the query in the address requested below does not
    // affect the match.
    server.Script("/click", {c.reply});
    redirect.Initialize();
    const std::string click = server.Url("/click?c=1");
    EXPECT_EQ(Await(redirect.ExecuteClick(AdUnit::Banner, Info(click))), c.handled);
    // Exactly one request: where the click address itself is opened, it goes to the opener and is
    // not requested a second time.
    EXPECT_EQ(server.Count("/click"), 1u);
    std::string expected = c.opened;
    // The server's address is known only at run time, so the cases carry a placeholder:
    // "%s/landing?x=1" becomes that address followed by "/landing?x=1".
    if (const auto at = expected.find("%s"); at != std::string::npos)
        expected.replace(at, 2, server.Url(""));
    EXPECT_EQ(opened,
              expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
    // The empty text matches any line, so this demands that there are no warnings at all.
    EXPECT_TRUE(Lines(LogLevel::Warning, "").empty()) << "failures are silent";
    EXPECT_TRUE(Lines(LogLevel::Error, "").empty());
}

// Only a 302 has its Location used, and a relative one is resolved against the server. A 200, a
// 500 and even a 301 with a Location open the click address itself. A 302 without a Location
// leaves the click unhandled and opens nothing.
INSTANTIATE_TEST_SUITE_P(
    Clicks, RedirectClickTest,
    ::testing::Values(
        RedirectCase{"FoundOnThePlayStore",
                     ScriptedReply{302,
                                   "",
                                   {{"Location",
                                     "https://play.google.com/store/apps/"
                                     "details?id=com.brindle.other&referrer=zf"}}},
                     true, "market://details?id=com.brindle.other&referrer=zf"},
        RedirectCase{"FoundElsewhere",
                     ScriptedReply{302, "", {{"Location", "https://apps.example/other"}}}, true,
                     "https://apps.example/other"},
        RedirectCase{"FoundRelative", ScriptedReply{302, "", {{"Location", "/landing?x=1"}}}, true,
                     "%s/landing?x=1"},
        RedirectCase{"OkOpensTheClickAddress", ScriptedReply{200, "ok"}, true, "%s/click?c=1"},
        RedirectCase{"OtherRedirectOpensTheClickAddress",
                     ScriptedReply{301, "", {{"Location", "https://apps.example/moved"}}}, true,
                     "%s/click?c=1"},
        RedirectCase{"ServerErrorOpensTheClickAddress", ScriptedReply{500, "down"}, true,
                     "%s/click?c=1"},
        RedirectCase{"FoundWithoutLocation", ScriptedReply{302, ""}, false, ""},
        // The engine refuses schemes other than http, https and market; the click counts.
        RedirectCase{"FoundOnAFile", ScriptedReply{302, "", {{"Location", "file:///etc/passwd"}}},
                     true, ""}),
    [](const ::testing::TestParamInfo<RedirectCase>& param) { return param.param.name; });

TEST_F(ClickImpressionTargetsTest, RedirectTargetDeclinesAlternativeAddressesAndFailures) {
    redirect.Initialize();
    // On its own this reply would be followed and handled, so the refusal below can only come from
    // the alternative address.
    server.Script("/click", {ScriptedReply{302, "", {{"Location", "https://x"}}}});
    EXPECT_FALSE(Await(redirect.ExecuteClick(
        AdUnit::Banner, Info(server.Url("/click"), "https://alternative.example"))));
    EXPECT_FALSE(Await(redirect.ExecuteClick(AdUnit::Banner, Info(""))));
    // Both refusals are decided from the addresses alone, before any request is sent.
    EXPECT_EQ(server.Count("/click"), 0u);
    // No answer at all: silent, and the next target is asked.
    EXPECT_FALSE(Await(redirect.ExecuteClick(AdUnit::Banner, Info("http://127.0.0.1:1/click"))));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(Lines(LogLevel::Warning, "").empty());
}

TEST_F(ClickImpressionTargetsTest, NeitherClickAddressLeavesTheClickUnhandled) {
    redirect.Initialize();
    fallback.Initialize();
    // Both targets are asked with no address at all. Each must decline without an error, so the
    // click ends up unhandled.
    EXPECT_FALSE(Await(redirect.ExecuteClick(AdUnit::Interstitial, Info(""))));
    EXPECT_FALSE(Await(fallback.ExecuteClick(AdUnit::Interstitial, Info(""))));
    EXPECT_TRUE(opened.empty());
}

TEST_F(ClickImpressionTargetsTest, DefaultClickOpensTheTrackingAddressItself) {
    fallback.Initialize();
    // Nothing is scripted for this path, because the address goes straight to the opener.
    EXPECT_TRUE(Await(fallback.ExecuteClick(AdUnit::Rewarded, Info(server.Url("/click")))));
    EXPECT_EQ(opened, std::vector<std::string>{server.Url("/click")});
    EXPECT_EQ(server.Count("/click"), 0u) << "opened, not requested";
}

TEST_F(ClickImpressionTargetsTest, DefaultClickOpensTheAlternativeAndTracksAlongside) {
    fallback.Initialize();
    server.Script("/track", {ScriptedReply{404, "gone"}});
    // The task is kept instead of awaited, so that the opener can be checked while tracking may
    // still be running.
    auto click = fallback.ExecuteClick(AdUnit::Banner,
                                       Info(server.Url("/track"), "https://apps.example/landing"));
    // Opened at once, before the tracking request has answered.
    EXPECT_EQ(opened, std::vector<std::string>{"https://apps.example/landing"});
    EXPECT_TRUE(Await(click)) << "whatever the tracking status";
    // The alternative page does not replace tracking: the tracking address is still requested
    // once.
    EXPECT_EQ(server.Count("/track"), 1u);
}

TEST_F(ClickImpressionTargetsTest, DefaultClickErrorsReachTheDispatch) {
    fallback.Initialize();
    // A tracking address that cannot be requested: nothing opens.
    auto refused = fallback.ExecuteClick(AdUnit::Banner, Info("not an address", "https://alt"));
    // Awaits completion without taking the result, since the failure is what the test examines.
    ASSERT_TRUE(Until([&] { return refused.IsCompleted(); }));
    EXPECT_TRUE(refused.IsFaulted());
    // An unusable tracking address fails before the page is opened. In the next case the request
    // can be sent, so the page opens first and the failure comes later.
    EXPECT_TRUE(opened.empty());
    // A tracking request without an answer fails after the page opened.
    auto unanswered =
        fallback.ExecuteClick(AdUnit::Banner, Info("http://127.0.0.1:1/track", "https://alt"));
    ASSERT_TRUE(Until([&] { return unanswered.IsCompleted(); }));
    // The failure is stored in the task and surfaces only when the result is taken, after the page
    // has already opened.
    EXPECT_THROW((void)unanswered.Result(), tessary::HttpRequestError);
    EXPECT_EQ(opened, std::vector<std::string>{"https://alt"});
}

// A success ends the attempts and each failed one logs a warning. Replies 500, 503, 200 count
// after three requests with two warnings, and a 204 counts after one request with none. A single
// scripted 404 answers all three attempts, which gives three warnings and no count.
TEST_F(ClickImpressionTargetsTest, ImpressionIsRetriedRightAwayUpToThreeTimes) {
    const struct {
        std::vector<ScriptedReply> replies;
        bool counted;
        std::size_t requests;
    } cases[] = {
        {{ScriptedReply{500}, ScriptedReply{503}, ScriptedReply{200}}, true, 3},
        {{ScriptedReply{204}}, true, 1},
        {{ScriptedReply{404}}, false, 3},
    };
    int round = 0;
    for (const auto& c : cases) {
        // Each case gets its own path, so request counts and scripted replies don't mix between
        // rounds.
        const std::string path = "/imp" + std::to_string(++round);
        server.Script(path, c.replies);
        // Warnings pile up over the rounds, so each case is measured as a difference from this
        // number.
        const std::size_t before = Lines(LogLevel::Warning, "").size();
        EXPECT_EQ(
            Await(impressions.ExecuteImpression(AdUnit::Banner, Info("", "", server.Url(path)))),
            c.counted);
        EXPECT_EQ(server.Count(path), c.requests);
        EXPECT_EQ(Lines(LogLevel::Warning, "").size() - before,
                  c.counted ? c.requests - 1 : c.requests);
        EXPECT_TRUE(waits.empty()) << "no wait between attempts";
    }
    // The attempt number in the message starts at 1. The rounds above produce each of the three
    // messages at least once.
    for (int attempt = 1; attempt <= 3; ++attempt)
        EXPECT_FALSE(Lines(LogLevel::Warning, "[cp] Can't execute impression request on attempt " +
                                                  std::to_string(attempt) + " of 3.")
                         .empty());
}

TEST_F(ClickImpressionTargetsTest, ImpressionWithoutAnAddressOrAnswerIsNotCounted) {
    // Only the click address is set here. Without an impression address the target returns false
    // and the server sees no request.
    EXPECT_FALSE(Await(impressions.ExecuteImpression(AdUnit::Banner, Info(server.Url("/c")))));
    EXPECT_TRUE(server.Received().empty());
    // A refused connection is handled like a failing status: it is tried again, and the result is
    // false instead of an exception.
    EXPECT_FALSE(Await(
        impressions.ExecuteImpression(AdUnit::Banner, Info("", "", "http://127.0.0.1:1/imp"))));
    // Three warnings in total all belong to the refused address; the call without an address added
    // none.
    EXPECT_EQ(Lines(LogLevel::Warning, "[cp] Can't execute impression request on attempt").size(),
              3u);
}

}  // namespace click_targets_test
