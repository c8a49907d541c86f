// The cross-promotion service with the shipped kinds (the server connector, the click and
// impression targets) against the development server on loopback: the queue asked for once
// consent allows, waterfalls filled and served in server order, every creative fetched once
// however many creations share it, a click followed through its redirect to the store app, one
// impression per display, and no display events while Analytics is denied.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crosspromo/CrossPromoKinds.h"
#include "crosspromo/CrossPromoService.h"
#include "crosspromo/android/WebViewAd.h"
#include "crosspromo/targets/DefaultClickTarget.h"
#include "crosspromo/targets/DefaultImpressionTarget.h"
#include "crosspromo/targets/RedirectAndOpenStoreClickTarget.h"
#include "crosspromo/zelka/ZelkaImpressionTarget.h"
#include "crosspromo/zelka/ZelkaWaterfallSource.h"
#include "framework/config/Config.h"
#include "framework/config/PropertyTree.h"
#include "tests/crosspromo/ZelkaFixture.h"
#include "tools/zelka-dev/ZelkaDevServer.h"

namespace zelka_end_to_end_test {

using engine::LogLevel;
using nlohmann::json;
using tessary::AdUnit;
using tessary::ConsentStatus;
using tessary::ConsentType;

// Runs the service with its real source and targets against a development server in the same
// process, and judges it by the requests that server recorded. SetUp starts the server and grants
// the consents, a test may then change consent or address, and StartService builds the service
// from that state, so such changes have to come first. From there on the tests advance frames
// until a condition holds. Creative downloads and the opening of store links are replaced by
// callbacks that only take notes.
constexpr const char* DeviceId = "38400000-8cf0-11bd-b23e-10b96e40000d";

// Owns the server, the service and the notes of what was fetched and opened; the service stays
// empty until a test calls StartService.
class ZelkaEndToEndTest : public zelka_test::ZelkaFixture {
  protected:
    void SetUp() override {
        ZelkaFixture::SetUp();
        dev.Start({});
        // Taken after the start, so that it is the address of the running server.
        config->serviceUrl = dev.Url("/");
        consent.statuses[ConsentType::AdvertisingIdentifier] = ConsentStatus::Granted;
        consent.statuses[ConsentType::Analytics] = ConsentStatus::Granted;
        // Returning true tells the app the link was opened, though it is only noted down.
        E().App().SetUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // The service is stopped before the server it talks to. The kind table is global and its
    // factories capture this fixture, so it must be reset before the fixture goes away.
    void TearDown() override {
        if (service) service->Deinitialize();
        service.reset();
        tessary::CrossPromoKinds::Reset();
        dev.Stop();
        ZelkaFixture::TearDown();
    }

    // Installs the kinds, then creates and initializes the service. The configuration picks the
    // waterfall source by name, so the table has to be in place before Initialize.
    tessary::CrossPromoService& StartService() {
        tessary::CrossPromoKindTable kinds;
        kinds.waterfallsSources.push_back(
            {tessary::ZelkaWaterfallSource::FullName, [this] {
                 return std::shared_ptr<tessary::IWaterfallsSource>(
                     std::make_shared<tessary::ZelkaWaterfallSource>(Environment()));
             }});
        // Two impression targets are offered, because some creations have an impression address of
        // their own and others are reported to the server as a display event.
        kinds.impressionTargets.push_back(
            {"default", [] {
                 return std::shared_ptr<tessary::IImpressionTarget>(
                     std::make_shared<tessary::DefaultImpressionTarget>());
             }});
        kinds.impressionTargets.push_back(
            {"zelka", [this] {
                 return std::shared_ptr<tessary::IImpressionTarget>(
                     std::make_shared<tessary::ZelkaImpressionTarget>(Environment()));
             }});
        kinds.clickTargets.push_back(
            {"redirect", [] {
                 return std::shared_ptr<tessary::IClickTarget>(
                     std::make_shared<tessary::RedirectAndOpenStoreClickTarget>());
             }});
        kinds.clickTargets.push_back({"default", [] {
                                          return std::shared_ptr<tessary::IClickTarget>(
                                              std::make_shared<tessary::DefaultClickTarget>());
                                      }});
        // Replaces the table for the whole process, not just for this service.
        tessary::CrossPromoKinds::Replace(std::move(kinds));

        tessary::CrossPromoService::Dependencies dependencies;
        dependencies.config = std::make_shared<tessary::Config>(tessary::PropertyTree::Parse(
            R"({"CrossPromo":{"waterfallsSource":"tessary.ZelkaWaterfallSource"}})"));
        // Files "arrive" at once; each remote address is counted.
        dependencies.downloader = [this](const std::string& url,
                                         std::function<void(std::string)> succeeded,
                                         std::function<void()>) {
            ++fetched[url];
            // The count is taken after the new address is entered, so the first file becomes
            // "/cache/1" and the next new one "/cache/2". Nothing is written there, and the
            // failure callback is not used.
            succeeded("/cache/" + std::to_string(fetched.size()));
        };
        service = std::make_shared<tessary::CrossPromoService>(std::move(dependencies));
        service->Initialize();
        return *service;
    }

    // Asks the service anew on each call, so the result follows the rotation; null when no banner
    // is available.
    std::shared_ptr<tessary::WebViewAd> Banner() {
        return std::dynamic_pointer_cast<tessary::WebViewAd>(service->GetAd(AdUnit::Banner));
    }
    // Recorded requests of one kind ("queue", "event", "click", "impression").
    std::vector<json> Recorded(std::string_view kind) {
        // Reads the server's record afresh on each call, which lets Until poll it. A line without
        // a kind is skipped.
        std::vector<json> out;
        for (const json& line : dev.Record())
            if (line.value("kind", "") == kind) out.push_back(line);
        return out;
    }

    zelka_dev::ZelkaDevServer dev;
    std::shared_ptr<tessary::CrossPromoService> service;
    // Number of downloads asked for, by remote address.
    std::map<std::string, int> fetched;
    std::vector<std::string> opened;
};

// Follows the house ads from the first request to the store link. The steps build on each other:
// the position in the banner rotation carries over from one part to the next.
TEST_F(ZelkaEndToEndTest, HouseAdsArriveAreServedInOrderAndReportClicksAndImpressions) {
    StartService();
    // All four units have to be ready before the fetched files are counted, or some might still be
    // missing.
    ASSERT_TRUE(Until([&] {
        return service->IsAdAvailable(AdUnit::Banner) &&
               service->IsAdAvailable(AdUnit::EmbeddedSquare) &&
               service->IsAdAvailable(AdUnit::Interstitial) &&
               service->IsAdAvailable(AdUnit::Rewarded);
    }));

    const auto queue = Recorded("queue");
    ASSERT_EQ(queue.size(), 1u) << "once per start";
    EXPECT_EQ(queue[0]["body"]["idfa"], DeviceId);
    EXPECT_TRUE(queue[0]["body"]["idfv"].is_null());
    EXPECT_EQ(queue[0]["body"]["app_id"], "com.brindle.zoofold");
    // The embedded square unit is asked for under the name "video".
    EXPECT_EQ(queue[0]["body"]["ad_units"],
              json::parse(R"(["banner","video","interstitial","rewarded"])"));

    // Every remote file once, also the host page all full-screen creations share.
    for (const auto& [url, times] : fetched) EXPECT_EQ(times, 1) << url;
    // The loop above checks only addresses that were fetched; this makes sure the shared host page
    // is among them.
    EXPECT_EQ(fetched.count(dev.Url("/creatives/fullscreen.html")), 1u);

    // Banners in catalogue order, the rotation moved on by each impression.
    std::vector<std::string> served;
    // Four rounds over three apps, so the last one shows the rotation returning to the first.
    for (int i = 0; i < 4; ++i) {
        auto banner = Banner();
        ASSERT_TRUE(banner);
        served.push_back(banner->CurrentlyDisplayedAdInfo().promotedAppId);
        banner->Impress();
        banner->Impress();  // one display, one impression
        Frames(1);
    }
    EXPECT_EQ(served,
              (std::vector<std::string>{"com.brindle.tilecastle", "com.brindle.marblebay",
                                        "com.brindle.pocketorchard", "com.brindle.tilecastle"}));
    ASSERT_TRUE(Until([&] { return Recorded("impression").size() == 3; }));
    // The wait above ends as soon as there are three; these frames give a surplus request the time
    // to turn up.
    Frames(10);
    // Tile Castle twice and Pocket Orchard once at their own addresses; Marble Bay, which has
    // none, as a display event.
    EXPECT_EQ(Recorded("impression").size(), 3u);
    ASSERT_TRUE(Until([&] { return Recorded("event").size() == 1; }));
    const json event = Recorded("event")[0]["body"];
    EXPECT_EQ(event["promoted_app_id"], "com.brindle.marblebay");
    EXPECT_EQ(event["placement_name"], "banner");
    EXPECT_EQ(event["tracking_idfa"], DeviceId);

    // A click on Tile Castle follows its tracking redirect into the store app.
    auto banner = Banner();
    // The four impressions so far ended on Tile Castle, so Marble Bay is next. Two more
    // impressions, for it and Pocket Orchard, bring Tile Castle round again.
    ASSERT_TRUE(banner);
    ASSERT_EQ(banner->CurrentlyDisplayedAdInfo().promotedAppId, "com.brindle.marblebay");
    banner->Impress();
    Frames(1);
    banner = Banner();
    ASSERT_EQ(banner->CurrentlyDisplayedAdInfo().promotedAppId, "com.brindle.pocketorchard");
    banner->Impress();
    Frames(1);
    banner = Banner();
    ASSERT_EQ(banner->CurrentlyDisplayedAdInfo().promotedAppId, "com.brindle.tilecastle");
    // The click finishes only after the server has answered, so the callback is what the test
    // waits for.
    bool clicked = false;
    banner->Clicked().Add([&] { clicked = true; });
    banner->Click();
    ASSERT_TRUE(Until([&] { return clicked; }));
    // Only the final store address reaches the opener, not the tracking address that led to it.
    EXPECT_EQ(opened, std::vector<std::string>{"market://details?id=com.brindle.tilecastle"});
    EXPECT_EQ(Recorded("click").size(), 1u);
}

// Consent is denied before the start. The three rounds show each banner once: two report to their
// own addresses, and Marble Bay, which depends on the display event, finds no target.
TEST_F(ZelkaEndToEndTest, DeniedAnalyticsWithholdsDisplayEvents) {
    consent.statuses[ConsentType::Analytics] = ConsentStatus::Denied;
    StartService();
    ASSERT_TRUE(Until([&] { return service->IsAdAvailable(AdUnit::Banner); }));
    for (int i = 0; i < 3; ++i) {
        auto banner = Banner();
        ASSERT_TRUE(banner);
        banner->Impress();
        Frames(1);
    }
    ASSERT_TRUE(Until([&] { return Recorded("impression").size() == 2; }));
    // Waiting for the warning proves that the third impression was handled, so the empty event
    // list below is not just a matter of timing.
    ASSERT_TRUE(Until([&] {
        return !Lines(LogLevel::Warning, "[cp] Could not find suitable target for impression!")
                    .empty();
    }));
    Frames(10);
    EXPECT_TRUE(Recorded("event").empty());
}

// Uses a second server that refuses the queue request, and expects the service to give up and
// offer no ads.
TEST_F(ZelkaEndToEndTest, ServerFaultsLeaveTheHouseAdsUnavailable) {
    dev.Stop();
    zelka_dev::ZelkaDevServer failing;
    // Five failures are more than the three attempts made, so no attempt can succeed.
    failing.Start({.failFirst = {{"api/queue", 5}}});
    config->serviceUrl = failing.Url("/");
    StartService();
    ASSERT_TRUE(Until([&] {
        return !Lines(LogLevel::Error,
                      "[zelka] Could not fetch queue data after 3 failed "
                      "attempts.")
                    .empty();
    }));
    // Exactly the three attempts: no fourth try and no request of another kind.
    EXPECT_EQ(failing.Requests(), 3u);
    EXPECT_FALSE(service->IsAdAvailable(AdUnit::Banner));
    // Without a filled waterfall the caller gets null instead of an ad with nothing to show.
    EXPECT_EQ(service->GetAd(AdUnit::Rewarded), nullptr);
    failing.Stop();
}

}  // namespace zelka_end_to_end_test
