// The cross-promotion service: initialisation from the "CrossPromo" node and the kind table,
// its two configuration errors, the ranked targets, teardown, click and impression dispatch,
// the unit lookups, and its place in the registry's start-up order.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "crosspromo/CrossPromoModule.h"
#include "crosspromo/EmbeddedSquare.h"
#include "crosspromo/android/Banner.h"
#include "crosspromo/android/Interstitial.h"
#include "crosspromo/android/Rewarded.h"
#include "framework/services/Core.h"
#include "framework/services/CoreStartup.h"
#include "framework/services/Exceptions.h"
#include "tests/crosspromo/CrossPromoFixture.h"

namespace crosspromo_test {
namespace {

using CrossPromoServiceTest = CrossPromoFixture;

// Builds the service by hand, because Start would install Kinds alone and drop the extra kind that
// the third case needs.
TEST_F(CrossPromoServiceTest, ABadWaterfallSourceLeavesTheServiceUninitialisedAndTouchesNothing) {
    struct Case {
        const char* name;
        std::string node;
        const char* error;
    };
    // A name missing from the table and a name whose factory returns null share one message; a
    // node without the key has a text of its own.
    const Case cases[] = {
        {"no source", R"({})",
         "Could not initialize Cross-Promotion service. The waterfall source is not set!"},
        {"unknown kind", R"({"waterfallsSource": "tessary.NoSuchSource"})",
         "Could not initialize Cross-Promotion service. The waterfall source instance type is not "
         "assignable to IWaterfallsSource!"},
        {"not a source", R"({"waterfallsSource": "test.NotASource"})",
         "Could not initialize Cross-Promotion service. The waterfall source instance type is not "
         "assignable to IWaterfallsSource!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal->clear();
        // The second and third case each expect the same text exactly once, so messages of the
        // previous case must go.
        Log().Clear();
        crossPromoNode = c.node;
        CrossPromoKindTable kinds = Kinds();
        kinds.waterfallsSources.push_back({"test.NotASource", [] { return nullptr; }});
        CrossPromoKinds::Replace(kinds);
        CrossPromoService::Dependencies dependencies;
        dependencies.config = std::make_shared<Config>(
            PropertyTree::Parse(R"({"CrossPromo": )" + crossPromoNode + "}"));
        dependencies.downloader = downloads.Get();
        CrossPromoService service(std::move(dependencies));
        service.Initialize();
        EXPECT_FALSE(service.IsInitialized());
        EXPECT_EQ(Count(engine::LogLevel::Error, c.error), 1);
        // Kinds still holds the default impression and click targets, so an empty journal shows
        // that the source is checked before the targets get their Initialize.
        EXPECT_TRUE(journal->empty()) << "no target, source or controller was initialised";
        EXPECT_TRUE(service.ImpressionTargets().empty());
        EXPECT_FALSE(service.WaterfallsSource());
        EXPECT_TRUE(service.ConfigNode()) << "the node was read";
        // Deinitialize is also called on a service that never got initialised, and has to cope
        // with it.
        service.Deinitialize();
    }
}

// Tells two orders apart: Initialize runs in table order, while the lists the service walks are
// sorted by priority.
TEST_F(CrossPromoServiceTest, TargetsAreInitialisedAsMadeAndRankedByDescendingPriority) {
    // Made as zero (0), minus (-10), high (80) and zero-too (0); sorted, this becomes high, zero,
    // zero-too, minus.
    impressionKinds = {{"zero", 0, Answer::False},
                       {"minus", -10, Answer::False},
                       {"high", 80, Answer::False},
                       {"zero-too", 0, Answer::False}};
    clickKinds = {{"last", -1000, Answer::False}, {"store", 80, Answer::False}};
    crossPromoNode = std::string(R"({"waterfallsSource": ")") + SourceKind +
                     R"(", "maximumConcurrentDownloads": 5})";
    CrossPromoService& service = Start();
    ASSERT_TRUE(service.IsInitialized());
    // Impression targets come first, then click targets, and the source last, so the targets are
    // ready by the time the source can deliver entries.
    EXPECT_EQ(*journal, (Journal{"init zero", "init minus", "init high", "init zero-too",
                                 "init last", "init store", "init source"}));
    std::vector<std::int32_t> ranks;
    for (const auto& target : service.ImpressionTargets()) ranks.push_back(target->Priority());
    EXPECT_EQ(ranks, (std::vector<std::int32_t>{80, 0, 0, -10}));
    // Index 1 is the first of the two zeros, and impressionTargets[0] the first target made. A
    // sort that is not stable could swap the equal ones.
    EXPECT_EQ(service.ImpressionTargets()[1], impressionTargets[0]) << "ties keep their order";
    EXPECT_EQ(service.ClickTargets().front()->Priority(), 80);
    EXPECT_EQ(service.AssetsDownloadManager().MaximumActiveDownloads(), 5);

    // The seven entries are four impression targets, two click targets and the source; a repeated
    // start would add more.
    service.Initialize();
    EXPECT_TRUE(LogHas(engine::LogLevel::Warning, "It's already initialized."));
    EXPECT_EQ(journal->size(), 7u) << "a second Initialize changes nothing";
}

TEST_F(CrossPromoServiceTest, DeinitializeStopsSourceTargetsAndWaitingDownloads) {
    // A limit of zero active downloads keeps the video of a in the queue, so there is something
    // waiting for Deinitialize to throw away.
    crossPromoNode = std::string(R"({"waterfallsSource": ")") + SourceKind +
                     R"(", "maximumConcurrentDownloads": 0})";
    impressionKinds = {{"impression", 0, Answer::True}};
    CrossPromoService& service = Start();
    Deliver(AdUnit::Banner, {Entry("a")});
    ASSERT_TRUE(service.AssetsDownloadManager().IsQueued(ContentUrl("a")));
    journal->clear();
    service.Deinitialize();
    // The source stops before the targets, the reverse of the start. "deinit True" comes from the
    // click target of SetUp, since only the impression kinds are replaced here.
    EXPECT_EQ(*journal, (Journal{"deinit source", "deinit impression", "deinit True"}));
    EXPECT_FALSE(service.IsInitialized());
    EXPECT_FALSE(service.ConfigNode());
    EXPECT_TRUE(service.ImpressionTargets().empty());
    EXPECT_TRUE(service.ClickTargets().empty());
    EXPECT_FALSE(service.AssetsDownloadManager().IsQueued(ContentUrl("a")));
    // Deinitialize empties the target lists and the node but leaves this pointer, whereas after a
    // failed start it is null.
    EXPECT_TRUE(service.WaterfallsSource()) << "still referred to";
}

// One target list of either kind, answering in turn.
struct WalkCase {
    const char* name;
    std::vector<Answer> answers;
    std::vector<std::string> asked;
    bool warnedFailure;
    bool warnedNoTarget;
};

// Serves clicks and impressions, which walk their lists alike. In "nobody handles it" t0 declines
// and t1 throws: the throw is logged, the walk reaches its end, and the missing target is logged
// too.
const WalkCase WalkCases[] = {
    {"the first handles it", {Answer::True, Answer::True}, {"t0"}, false, false},
    {"declined, then handled", {Answer::False, Answer::True}, {"t0", "t1"}, false, false},
    {"a throwing target is skipped", {Answer::Throw, Answer::True}, {"t0", "t1"}, true, false},
    {"nobody handles it", {Answer::False, Answer::Throw}, {"t0", "t1"}, true, true},
    {"no targets at all", {}, {}, false, true},
};

// Gives the targets falling priorities, 0 for t0, -1 for t1 and so on, so that ranking keeps the
// order of the answers.
std::vector<CrossPromoFixture::TargetKind> KindsOf(const std::vector<Answer>& answers) {
    std::vector<CrossPromoFixture::TargetKind> kinds;
    for (std::size_t i = 0; i < answers.size(); ++i)
        kinds.push_back({"t" + std::to_string(i), -static_cast<std::int32_t>(i), answers[i]});
    return kinds;
}

// Picks the lines that contain the creation and keeps their first two characters, so a line
// starting with "t1 " becomes "t1". Lines such as "init t0" name no creation and drop out. The cut
// fits names with a single digit, t0 to t9.
std::vector<std::string> Asked(const Journal& journal, const std::string& creation) {
    std::vector<std::string> asked;
    for (const std::string& line : journal)
        if (line.find(creation) != std::string::npos) asked.push_back(line.substr(0, 2));
    return asked;
}

TEST_F(CrossPromoServiceTest, ClicksWalkTheRankedClickTargetsUntilOneHandlesThem) {
    for (const WalkCase& c : WalkCases) {
        SCOPED_TRACE(c.name);
        journal->clear();
        Log().Clear();
        // Set before Start, since the targets are made from this list when the service starts.
        clickKinds = KindsOf(c.answers);
        CrossPromoService& service = Start();
        DisplayedAdInfo info;
        info.creationId = "creation-x";
        Task<> click = service.ExecuteClickAsync(AdUnit::Banner, info);
        // Continuations wait in the main-thread queue, so without Pump the click could still be
        // unfinished.
        Pump();
        // Expected of each row: a click succeeds even when a target throws or none takes it, so
        // trouble shows in the log and not in the task.
        EXPECT_TRUE(click.IsSucceeded());
        EXPECT_EQ(Asked(*journal, "creation-x"), c.asked);
        EXPECT_EQ(LogHas(engine::LogLevel::Warning, "[cp] Error when processing click.\n"),
                  c.warnedFailure);
        // Counted exactly, because the message belongs to the walk as a whole and not to each
        // target that declined.
        EXPECT_EQ(Count(engine::LogLevel::Warning,
                        "[cp] Could not find suitable target for invoking click!"),
                  c.warnedNoTarget ? 1 : 0);
        // Stopped here because the next turn's Start replaces the service without deinitialising
        // it.
        service.Deinitialize();
    }
}

// ExecuteImpression gives this test no task to look at, so the outcome is read from the journal
// and the log.
TEST_F(CrossPromoServiceTest, ImpressionsWalkTheRankedImpressionTargetsUntilOneCountsThem) {
    for (const WalkCase& c : WalkCases) {
        SCOPED_TRACE(c.name);
        journal->clear();
        Log().Clear();
        impressionKinds = KindsOf(c.answers);
        CrossPromoService& service = Start();
        DisplayedAdInfo info;
        info.creationId = "creation-x";
        // Needed here though not for clicks: without a placement the dispatch reports an argument
        // error.
        info.placementIdentifier = "default";
        service.ExecuteImpression(AdUnit::Rewarded, info);
        Pump();
        EXPECT_EQ(Asked(*journal, "creation-x"), c.asked);
        EXPECT_EQ(LogHas(engine::LogLevel::Warning, "[cp] Error when processing impression.\n"),
                  c.warnedFailure);
        EXPECT_EQ(
            Count(engine::LogLevel::Warning, "[cp] Could not find suitable target for impression!"),
            c.warnedNoTarget ? 1 : 0);
        service.Deinitialize();
    }
}

TEST_F(CrossPromoServiceTest, AClickCompletesWhenItsTargetDoes) {
    clickKinds = {{"slow", 0, Answer::Pending}};
    CrossPromoService& service = Start();
    Task<> click = service.ExecuteClickAsync(AdUnit::Interstitial, {});
    // Pumping before the check shows that the click waits for its target and not merely for queued
    // work to run.
    Pump();
    EXPECT_FALSE(click.IsCompleted());
    // Settles the target's task; the service's continuation may still be queued, hence the Pump
    // before the click is checked.
    clickTargets[0]->Finish(true);
    Pump();
    EXPECT_TRUE(click.IsSucceeded());
    EXPECT_FALSE(LogHas(engine::LogLevel::Warning, "[cp]"));
}

TEST_F(CrossPromoServiceTest, AnImpressionWithoutPlacementIsAnArgumentErrorOfTheDispatch) {
    impressionKinds = {{"impression", 0, Answer::True}};
    CrossPromoService& service = Start();
    for (const bool throwing : {true, false}) {
        SCOPED_TRACE(throwing ? "raised" : "logged");
        Log().Clear();
        journal->clear();
        // The mode is switched while the service runs, so the same call meets first a raised and
        // then a logged argument error.
        Exceptions::Initialize(std::make_shared<PropertyTree>(PropertyTree::Parse(
            std::string(R"({"throwExceptions": ")") + (throwing ? "true" : "false") + "\"}")));
        // The empty info has no placementIdentifier. A raised error is caught by the dispatch,
        // which logs a message of its own and does not get as far as the targets.
        service.ExecuteImpression(AdUnit::Banner, {});
        Pump();
        EXPECT_EQ(LogHas(engine::LogLevel::Error,
                         "[cp] Unexpected error while processing impression.\n "),
                  throwing);
        EXPECT_TRUE(LogHas(engine::LogLevel::Error, "'placement'"));
        // Logged instead of raised, the advance returns and the targets are still asked.
        EXPECT_EQ(journal->size(), throwing ? 0u : 1u);
    }
}

TEST_F(CrossPromoServiceTest, UnitsOutsideTheFourAndUnsupportedTypesAreArgumentErrors) {
    CrossPromoService& service = Start();
    // The cast makes a value that names no unit. The type system lets it through, so the calls
    // must check it at run time.
    const auto bad = static_cast<AdUnit>(7);
    // The last call goes through the lookup given to the source, so that route has to reject the
    // value as well.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { (void)service.GetAdUnitController(bad); },
             [&] { (void)service.GetAdUnitConfiguration(bad); }, [&] { (void)service.GetAd(bad); },
             [&] { (void)source->Controller(bad); }}) {
        try {
            call();
            // Reached only if the call returned; without it a missing exception would go
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range& e) {
            EXPECT_NE(std::string(e.what()).find("'adUnit'"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(CrossPromoService::ConvertTypeToAdUnit(typeid(Banner)), AdUnit::Banner);
    EXPECT_EQ(CrossPromoService::ConvertTypeToAdUnit(typeid(EmbeddedSquare)),
              AdUnit::EmbeddedSquare);
    EXPECT_EQ(CrossPromoService::ConvertTypeToAdUnit(typeid(Interstitial)), AdUnit::Interstitial);
    EXPECT_EQ(CrossPromoService::ConvertTypeToAdUnit(typeid(Rewarded)), AdUnit::Rewarded);
    // WebViewAd compiles as the type argument but maps to no unit, so the failure comes at run
    // time, as invalid_argument and not out_of_range.
    try {
        (void)service.GetAd<WebViewAd>();
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unsupported ad type: ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("WebViewAd"), std::string::npos) << e.what();
    }
}

TEST_F(CrossPromoServiceTest, TypedFormsUseTheUnitsDefaultPlacementAndType) {
    // Only the placement is configured, so adsDownloadedInAdvance keeps its default: 1 for
    // rewarded ads and 2 for embedded squares, as checked at the end.
    crossPromoNode = std::string(R"({"waterfallsSource": ")") + SourceKind +
                     R"(", "rewardedConfiguration": {"defaultPlacementIdentifier": "shop"}})";
    // Filled before Deliver, so the files are there when requested and the ad is available without
    // a Pump.
    OnDisk({"a"});
    CrossPromoService& service = Start();
    Deliver(AdUnit::Rewarded, {Entry("a", "shop")});
    // Without an argument the placement resolves to shop, the configured default. Naming "default"
    // finds nothing, as the only entry was delivered for shop.
    EXPECT_TRUE(service.IsAdAvailable<Rewarded>());
    EXPECT_TRUE(service.IsAdAvailable<Rewarded>("shop"));
    EXPECT_FALSE(service.IsAdAvailable<Rewarded>("default"));
    const auto rewarded = service.GetAd<Rewarded>();
    ASSERT_TRUE(rewarded);
    EXPECT_EQ(rewarded->CurrentlyDisplayedAdInfo().placementIdentifier, "shop");
    EXPECT_EQ(service.GetAdUnitConfiguration(AdUnit::Rewarded)->adsDownloadedInAdvance, 1);
    EXPECT_EQ(service.GetAdUnitConfiguration(AdUnit::EmbeddedSquare)->adsDownloadedInAdvance, 2);
}

TEST_F(CrossPromoServiceTest, TheControllerLookupAnswersNothingOnceTheServiceIsGone) {
    Start();
    ASSERT_TRUE(source->Controller(AdUnit::Banner));
    const auto kept = source;
    running->Deinitialize();
    // Deinitialize alone leaves the object in place; this drops the fixture's reference to it. The
    // lookup must neither keep the service alive nor reach into a destroyed one, and answers null.
    running.reset();
    EXPECT_FALSE(kept->Controller(AdUnit::Banner));
}

TEST_F(CrossPromoServiceTest, TheFilterDecidesWhetherACreationMayBeShown) {
    auto filter = std::make_shared<InstalledAppsFilter>(std::set<std::string>{"com.example.a"});
    CrossPromoService& service = Start(filter);
    AdFilterArgs installed;
    installed.bundleId = "com.example.a";
    AdFilterArgs other;
    other.bundleId = "com.example.b";
    EXPECT_FALSE(service.CanShowAd(installed));
    EXPECT_TRUE(service.CanShowAd(other));
    // Each of the two questions reached the filter that was passed to Start.
    EXPECT_EQ(filter->queries, 2);
}

// The registry starts the service after consent, the advertising identifier and the metadata.
class CrossPromoStartupTest : public CrossPromoFixture {
  protected:
    // The registry makes the service here, not Start, so running stays null and the fixture's
    // TearDown has no service to stop.
    void Configure(engine::Engine& engine) override {
        RegisterCrossPromoModule();
        engine.RegisterScreen("Main", [](engine::Engine& e) { e.CreateObject("Screen Object"); });
        CoreStartup::Install(engine);
    }
};

TEST_F(CrossPromoStartupTest, TheRegistryStartsItAfterConsentAdvertisingIdAndMetadata) {
    // The shipped configuration names the server's waterfall source: a fake of that name.
    CrossPromoKindTable kinds = Kinds();
    // Only the name changes; the factory still makes the fake, which writes to the journal as
    // usual. Index 0 is the single source that Kinds puts in.
    kinds.waterfallsSources[0].name = "tessary.ZelkaWaterfallSource";
    CrossPromoKinds::Replace(kinds);
    ASSERT_TRUE(E().LoadScreen("Main"));
    // Start-up needs several steps. The limit of 30 turns ends the wait if it never finishes, and
    // the checks below then decide.
    for (int i = 0; i < 30 && !Core::IsInitialized(); ++i) Settle(0.1);
    auto* service = Core::GetService<CrossPromoService>();
    ASSERT_TRUE(service);
    EXPECT_TRUE(service->IsInitialized());
    std::vector<std::string> order;
    for (const auto& entry : Log().Entries())
        if (entry.message.rfind("Initialize service of type '", 0) == 0)
            order.push_back(entry.message);
    // Gives the position in the start order, or order.size() when the service was not logged.
    const auto at = [&](const std::string& name) {
        return std::find(order.begin(), order.end(), "Initialize service of type '" + name + "'") -
               order.begin();
    };
    const auto crossPromo = at("tessary.CrossPromoService");
    // Must come before the loop: a missing cross-promotion service would get position
    // order.size(), and the comparisons could pass without meaning. A missing earlier service gets
    // that same position and fails its comparison.
    ASSERT_LT(crossPromo, static_cast<long>(order.size()));
    for (const char* before : {"tessary.ConsentService", "tessary.AndroidAdvertisingIdService",
                               "tessary.ApplicationMetadataService", "tessary.AssetsService"})
        EXPECT_LT(at(before), crossPromo) << before;
    EXPECT_EQ(journal->back(), "init source");
    // Stops what the registry started, before the fixture is torn down.
    Core::Deinitialize();
}

}  // namespace
}  // namespace crosspromo_test
