// Waterfalls through the service's controllers: the pick and rotation with creations that are
// not ready, late downloads shown first, the prefetch one creation at a time, the installed-app
// filter, a second delivery replacing the queues, and impressions moving the rotation on.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "crosspromo/EmbeddedSquare.h"
#include "crosspromo/android/Banner.h"
#include "platform/sandbox/Sandbox.h"
#include "tests/crosspromo/CrossPromoFixture.h"

namespace crosspromo_test {
namespace {

using WaterfallsTest = CrossPromoFixture;

// An embedded-square entry: a creative and no host page.
WaterfallEntry Square(const std::string& id, const std::string& placement = "default") {
    // The empty host address makes the creative the single file to wait for, which keeps the
    // rotation tests free of host page downloads.
    return CrossPromoFixture::Entry(id, placement, std::string());
}

// The creation the next embedded square would show, "" when none is ready.
std::string NextSquare(CrossPromoService& service) {
    // Asking for an ad is itself a pick: it can record creations that were not ready, or use up
    // one that arrived late. The prefix "com.example." is 12 characters long, so "com.example.b"
    // becomes "b".
    const auto ad = service.GetAd<EmbeddedSquare>();
    return ad ? ad->CurrentlyDisplayedAdInfo().promotedAppId.substr(12) : "";
}

TEST_F(WaterfallsTest, PicksRotateOverReadyCreationsAndSkipTheRecordedNotReadyOnes) {
    struct Case {
        const char* name;
        std::vector<std::string> order;
        std::initializer_list<std::string> onDisk;
        std::vector<std::string> picks;  // one pick after each impression
        std::vector<std::int32_t> notReady;
    };
    // In the first case b is at position 0 and is shown. Once the rotation moves on, a at 1 and c
    // at 2 are passed over and recorded, and the pick wraps round to b again. With nothing ready
    // at all, no position is recorded. The recorded numbers are positions in the server order, not
    // ids.
    const Case cases[] = {
        {"one ready among not-ready ones",
         {"b", "a", "c"},
         {"b"},
         {"b", "b", "b", "b", "b"},
         {1, 2}},
        {"all ready, in server order", {"a", "b", "c"}, {"a", "b", "c"}, {"a", "b", "c", "a"}, {}},
        {"none ready", {"a", "b"}, {}, {"", ""}, {}},
    };
    // The files on disk are set before the service starts and the service is shut down at the end,
    // so each case begins with a fresh rotation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onDisk.clear();
        OnDisk(c.onDisk);
        CrossPromoService& service = Start();
        std::vector<WaterfallEntry> entries;
        for (const std::string& id : c.order) entries.push_back(Square(id));
        Deliver(AdUnit::EmbeddedSquare, entries);
        std::vector<std::string> picks;
        for (std::size_t i = 0; i < c.picks.size(); ++i) {
            picks.push_back(NextSquare(service));
            // Picking alone does not take the place of an impression, so the rotation is moved on
            // explicitly after each pick.
            service.GetAdUnitController(AdUnit::EmbeddedSquare)->AdvanceQueue("default");
        }
        EXPECT_EQ(picks, c.picks);
        EXPECT_EQ(Queue(AdUnit::EmbeddedSquare)->NotReadyElements(), c.notReady);
        EXPECT_EQ(Queue(AdUnit::EmbeddedSquare)->IsAnyAdReady(), c.onDisk.size() > 0);
        service.Deinitialize();
    }
}

TEST_F(WaterfallsTest, ACreationWhoseFilesArriveAfterItsTurnIsShownByTheNextPick) {
    OnDisk({"b"});
    CrossPromoService& service = Start();
    Deliver(AdUnit::EmbeddedSquare, {Square("b"), Square("a")});
    // Just a is downloaded, because b's creative is already on disk.
    ASSERT_EQ(downloads.Urls(), std::vector<std::string>{ContentUrl("a")});

    EXPECT_EQ(NextSquare(service), "b");
    service.GetAdUnitController(AdUnit::EmbeddedSquare)->AdvanceQueue("default");
    EXPECT_EQ(NextSquare(service), "b") << "a's turn, but its creative is still on its way";
    EXPECT_EQ(Queue(AdUnit::EmbeddedSquare)->NotReadyElements(), std::vector<std::int32_t>{1});

    Arrive("a");
    // No AdvanceQueue stands between the last two picks. The late creation is served from the
    // not-ready record, which that pick empties, and so the next pick falls back to b.
    EXPECT_EQ(NextSquare(service), "a") << "the late one first";
    EXPECT_TRUE(Queue(AdUnit::EmbeddedSquare)->NotReadyElements().empty());
    EXPECT_EQ(NextSquare(service), "b") << "then the rotation goes on where it was";
}

TEST_F(WaterfallsTest, PrefetchAsksForOneCreationPerRunContentThenHostAtPriorityTwo) {
    // Two creations are to be fetched in advance, and a limit of 0 concurrent downloads holds all
    // requests in the queue, where their priorities can be read.
    crossPromoNode = std::string(R"({"waterfallsSource": ")") + SourceKind +
                     R"(", "maximumConcurrentDownloads": 0, "bannerConfiguration": )"
                     R"({"adsDownloadedInAdvance": 2}})";
    CrossPromoService& service = Start();
    Deliver(AdUnit::Banner, {Entry("a"), Entry("b"), Entry("c")});
    AssetsDownloadManager& manager = service.AssetsDownloadManager();
    // Nothing may start (limit 0): the requests wait in the queue, so the second run passes
    // over the first creation, whose files are asked for already.
    EXPECT_TRUE(downloads.started.empty());
    for (const std::string id : {"a", "b"}) {
        EXPECT_TRUE(manager.IsQueued(ContentUrl(id))) << id;
        EXPECT_TRUE(manager.IsQueued(HostUrl(id))) << id;
        EXPECT_FLOAT_EQ(manager.QueuedPriority(ContentUrl(id)), 2.0f) << id;
    }
    // The third creation was not even requested, which shows that the runs stop at the configured
    // two rather than going through the whole waterfall.
    EXPECT_FALSE(manager.FindRequest(ContentUrl("c"))) << "two runs, two creations";
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "[CP] Received waterfalls for Banner. Entries: 3"));
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "[CP] Finished setting waterfalls data for Banner"));
    EXPECT_TRUE(
        LogHas(engine::LogLevel::Info, "[CP] Starting assets prewarm for placement default"));
}

TEST_F(WaterfallsTest, ACreativeThatFailedToDownloadDoesNotHoldUpTheCreationsBehindIt) {
    CrossPromoService& service = Start();
    Deliver(AdUnit::Banner, {Entry("a"), Entry("b")});
    // One creation is fetched ahead here, its creative first and its host page second.
    ASSERT_EQ(downloads.Urls(), (std::vector<std::string>{ContentUrl("a"), HostUrl("a")}));
    downloads.Fail(ContentUrl("a"));
    // The next impression's prefetch passes over the creation that can never be ready.
    service.GetAdUnitController(AdUnit::Banner)->AdvanceQueue("default");
    EXPECT_EQ(downloads.Urls(), (std::vector<std::string>{ContentUrl("a"), HostUrl("a"),
                                                          ContentUrl("b"), HostUrl("b")}));
    // The failed creation now has its host page but still no creative, so it stays unready and the
    // banner has to come from b.
    downloads.Succeed(HostUrl("a"), LocalHost("a"));
    Arrive("b");
    const auto banner = service.GetAd<Banner>();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->CurrentlyDisplayedAdInfo().creationId, "creation-b");
}

TEST_F(WaterfallsTest, AHostPageSharedByTwoUnitsWhileItWaitsInTheQueueReachesBoth) {
    // With one download at a time, the first creative takes the slot, and the shared page is still
    // waiting when the second unit asks for it.
    crossPromoNode = std::string(R"({"waterfallsSource": ")") + SourceKind +
                     R"(", "maximumConcurrentDownloads": 1})";
    CrossPromoService& service = Start();
    const std::string shared = "https://cdn/fullscreen.html";
    Deliver(AdUnit::Interstitial, {Entry("a", "default", shared)});
    Deliver(AdUnit::Rewarded, {Entry("b", "default", shared)});
    // A single request waits at priority 2, as the prefetch test shows. The second request for the
    // same address brings it to 1, ahead of b's creative at 2.
    EXPECT_FLOAT_EQ(service.AssetsDownloadManager().QueuedPriority(shared), 1.0f)
        << "asked for by both creations";
    // The order of these calls is binding. Each finished download frees the one slot for the next,
    // and the recorder throws for an address that has not been started.
    downloads.Succeed(ContentUrl("a"), LocalContent("a"));
    downloads.Succeed(shared, "/cache/fullscreen.html");
    downloads.Succeed(ContentUrl("b"), LocalContent("b"));
    EXPECT_EQ(downloads.Urls(),
              (std::vector<std::string>{ContentUrl("a"), shared, ContentUrl("b")}))
        << "one download of the shared page";
    // The one finished page must be passed to both creations that asked for it, otherwise one of
    // these units would have no ad.
    EXPECT_TRUE(service.GetAd(AdUnit::Interstitial));
    EXPECT_TRUE(service.GetAd(AdUnit::Rewarded));
}

TEST_F(WaterfallsTest, CreationsOfInstalledAppsAreNeitherDownloadedNorShown) {
    struct Case {
        const char* name;
        std::vector<std::string> installed;
        std::vector<std::string> downloaded;
        std::string shown;
    };
    // The second case shows that an installed app does not use up the prefetch: with a filtered
    // out, b's two files are requested in its place. When both apps are installed, nothing is
    // downloaded at all.
    const Case cases[] = {
        {"every app installed", {"com.example.a", "com.example.b"}, {}, ""},
        {"the first installed", {"com.example.a"}, {ContentUrl("b"), HostUrl("b")}, "b"},
        {"none installed", {}, {ContentUrl("a"), HostUrl("a")}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Sandbox sandbox;
        sandbox.device.installedPackages = c.installed;
        // The device is configured before the service starts, so the package list is in place when
        // the waterfall is delivered.
        D().Configure(sandbox);
        // The recorder outlives the service of each case, and without this the addresses of
        // earlier cases would be counted again.
        downloads.started.clear();
        CrossPromoService& service = Start();  // the filter asks the device's package manager
        Deliver(AdUnit::Banner, {Entry("a"), Entry("b")});
        EXPECT_EQ(downloads.Urls(), c.downloaded);
        if (!c.shown.empty()) Arrive(c.shown);
        const auto banner = service.GetAd<Banner>();
        // A missing ad is turned into an empty text, so the case with nothing to show goes through
        // the same comparison.
        EXPECT_EQ(banner ? banner->CurrentlyDisplayedAdInfo().promotedAppId : "",
                  c.shown.empty() ? "" : "com.example." + c.shown);
        EXPECT_EQ(service.IsAdAvailable(AdUnit::Banner), !c.shown.empty());
        service.Deinitialize();
    }
}

TEST_F(WaterfallsTest, ASecondDeliveryReplacesEveryQueueOfTheUnitAndPrefetchesAgain) {
    OnDisk({"a", "z", "x"});
    CrossPromoService& service = Start();
    // The first delivery fills two placements, default and menu. The second names just default, so
    // menu has to vanish rather than keep its old queue.
    Deliver(AdUnit::Banner, {Entry("a"), Entry("z", "menu")});
    ASSERT_TRUE(Queue(AdUnit::Banner, "menu"));
    ASSERT_EQ(service.GetAd<Banner>()->CurrentlyDisplayedAdInfo().creationId, "creation-a");

    Deliver(AdUnit::Banner, {Entry("x")});
    EXPECT_FALSE(Queue(AdUnit::Banner, "menu"));
    ASSERT_EQ(Queue(AdUnit::Banner)->Size(), 1u);
    // The file of x was on disk from the start, so its local path is filled in without a download
    // having to finish.
    EXPECT_EQ(Queue(AdUnit::Banner)->At(0).localContentAssetUrl, LocalContent("x"))
        << "prefetched by the new prewarm";
    EXPECT_EQ(service.GetAd<Banner>()->CurrentlyDisplayedAdInfo().creationId, "creation-x");
    EXPECT_FALSE(service.GetAd(AdUnit::Banner, "menu"));
    // One line for each delivery. The menu placement does not count here, as the text names
    // default.
    EXPECT_EQ(Count(engine::LogLevel::Info, "[CP] Starting assets prewarm for placement default"),
              2);
}

TEST_F(WaterfallsTest, NothingIsAvailableBeforeTheFirstDeliveryNorForUnknownPlacements) {
    OnDisk({"a"});
    CrossPromoService& service = Start();
    // Before a delivery, the controller, the availability question and the pick must agree for all
    // four units.
    for (AdUnit unit :
         {AdUnit::EmbeddedSquare, AdUnit::Banner, AdUnit::Interstitial, AdUnit::Rewarded}) {
        EXPECT_FALSE(service.GetAdUnitController(unit)->IsAvailable()) << AdUnitName(unit);
        EXPECT_FALSE(service.IsAdAvailable(unit)) << AdUnitName(unit);
        EXPECT_FALSE(service.GetAd(unit)) << AdUnitName(unit);
    }
    // A delivery opens just its own unit and the placement it names; another placement of the same
    // unit stays unavailable.
    Deliver(AdUnit::Interstitial, {Entry("a")});
    EXPECT_TRUE(service.GetAdUnitController(AdUnit::Interstitial)->IsAvailable());
    EXPECT_TRUE(service.IsAdAvailable(AdUnit::Interstitial));
    EXPECT_FALSE(service.IsAdAvailable(AdUnit::Interstitial, "elsewhere"));
    EXPECT_FALSE(service.IsAdAvailable(AdUnit::Rewarded)) << "other units still wait";
}

TEST_F(WaterfallsTest, AnEmptyPlacementIsNeverAvailableEvenWhenItHasAReadyQueue) {
    OnDisk({"a"});
    CrossPromoService& service = Start();
    Deliver(AdUnit::EmbeddedSquare, {Square("a", "")});
    const auto controller = service.GetAdUnitController(AdUnit::EmbeddedSquare);
    // The queue really is ready, so the refusals below come from the service's own treatment of
    // the empty name, in both the plain and the typed form of the call.
    ASSERT_TRUE(controller->IsAdAvailableForPlacement("")) << "the controller has one";
    EXPECT_FALSE(service.IsAdAvailable(AdUnit::EmbeddedSquare, ""));
    EXPECT_FALSE(service.IsAdAvailable<EmbeddedSquare>(""));
}

TEST_F(WaterfallsTest, BannersNeedAHostPageWhileAvailabilityAsksOnlyForACreative) {
    OnDisk({"a"});
    CrossPromoService& service = Start();
    // This entry names no host page, so the creative on disk is enough for availability. Building
    // a banner needs the page as well, so the pick gives nothing although availability says yes.
    Deliver(AdUnit::Banner, {Entry("a", "default", std::string())});
    EXPECT_TRUE(service.IsAdAvailable(AdUnit::Banner));
    EXPECT_FALSE(service.GetAd(AdUnit::Banner)) << "a banner without a host page";

    Deliver(AdUnit::Banner, {Entry("b")});
    downloads.Succeed(ContentUrl("b"), LocalContent("b"));
    // When an entry does name a host page, the creative alone no longer counts as ready.
    EXPECT_FALSE(service.IsAdAvailable(AdUnit::Banner)) << "both files on disk, or none is ready";
    downloads.Succeed(HostUrl("b"), LocalHost("b"));
    const auto banner = service.GetAd<Banner>();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->LocalHostAssetUrl(), LocalHost("b"));
    EXPECT_EQ(banner->LocalContentAssetUrl(), LocalContent("b"));
    // The pattern is that of a random (version 4) UUID: the third group starts with 4 and the
    // fourth with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(
        banner->Identifier(),
        std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << banner->Identifier();
    // Another pick of the same creation gives an ad with a new identifier, so the identifier
    // belongs to the ad object and not to the creation.
    EXPECT_NE(service.GetAd<Banner>()->Identifier(), banner->Identifier());
}

TEST_F(WaterfallsTest, AnImpressionAdvancesTheWaterfallEvenWhenNoTargetHandlesIt) {
    // One target declines and the other throws, so neither handles the impression.
    impressionKinds = {{"first", 0, Answer::False}, {"second", -10, Answer::Throw}};
    OnDisk({"a", "b"});
    CrossPromoService& service = Start();
    Deliver(AdUnit::EmbeddedSquare, {Square("a"), Square("b")});
    const auto square = service.GetAd<EmbeddedSquare>();
    service.ExecuteImpression(AdUnit::EmbeddedSquare, square->CurrentlyDisplayedAdInfo());
    // The impression's effects are checked after the pending main-thread work has been run.
    Pump();
    // The index goes from 0 to 1 despite the failed handling, so a broken target cannot keep the
    // same creation in front for good.
    EXPECT_EQ(Queue(AdUnit::EmbeddedSquare)->CurrentAdIndex(), 1);
    EXPECT_EQ(NextSquare(service), "b");
    EXPECT_EQ(
        Count(engine::LogLevel::Warning, "[cp] Could not find suitable target for impression!"), 1);
    // The journal shows both targets being asked in turn about creation a: the refusal of the
    // first leads on to the second, and the exception of the second does not reach the test.
    EXPECT_EQ(*journal,
              (Journal{"init first", "init second", "init True", "init source",
                       "first EmbeddedSquare creation-a", "second EmbeddedSquare creation-a"}));
}

}  // namespace
}  // namespace crosspromo_test
