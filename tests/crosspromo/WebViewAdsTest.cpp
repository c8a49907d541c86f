// The web-view house ads (banner, interstitial, rewarded) and their controllers: the calls to
// the Android side, the routing of the events it sends back, impressions counted once, the
// disposed error, and the supported banner size.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crosspromo/android/BannerController.h"
#include "crosspromo/android/InterstitialController.h"
#include "crosspromo/android/RewardedController.h"
#include "framework/config/PropertyTree.h"
#include "framework/services/Exceptions.h"
#include "tests/crosspromo/CrossPromoFixture.h"

namespace crosspromo_test {
namespace {

// Runs the banner, interstitial and rewarded ads of a started service while a recorder captures
// what they call on the Android classes. Each unit is filled with the same two entries, and the
// tests take an ad from the service with Get, which makes its callbacks write into one shared
// list. Control then goes one of two ways: the test calls the ad and reads the recorded calls, or
// it feeds an event to the unit's controller, which looks the ad up by identifier and runs its
// callbacks. Work meant for the main thread runs only on Pump, so tests that depend on it pump
// before checking.
class WebViewAdsTest : public CrossPromoFixture {
  protected:
    // The base fixture is set up first because the recorder is built on its Java side. Every unit
    // gets entries "a" and "b" in that order, so the first ad of a unit shows creation "a"; the
    // expected contents, hosts and journal lines below rest on this.
    void SetUp() override {
        CrossPromoFixture::SetUp();
        recorder.emplace(D().Java());
        OnDisk({"a", "b"});
        Start();
        for (AdUnit unit : {AdUnit::Banner, AdUnit::Interstitial, AdUnit::Rewarded})
            Deliver(unit, {Entry("a"), Entry("b")});
    }

    // A fresh ad of the unit with its callbacks counted.
    std::shared_ptr<WebViewAd> Get(AdUnit unit) {
        // Null when the service has no ad for the unit or the ad is of another type. Every
        // callback appends to the same list, so events of several ads taken in one test are mixed
        // in the order they run.
        auto ad = std::dynamic_pointer_cast<WebViewAd>(running->GetAd(unit));
        if (!ad) return nullptr;
        ad->Shown().Add([this] { events.push_back("Shown"); });
        ad->Hidden().Add([this] { events.push_back("Hidden"); });
        ad->ShowFailed().Add([this] { events.push_back("ShowFailed"); });
        ad->Clicked().Add([this] { events.push_back("Clicked"); });
        // Only rewarded ads report a result, and the text keeps it: a granted reward is listed as
        // "HiddenWithResult true", a refused one as "HiddenWithResult false".
        if (auto rewarded = std::dynamic_pointer_cast<Rewarded>(ad))
            rewarded->HiddenWithResult().Add([this](bool reward) {
                events.push_back(std::string("HiddenWithResult ") + (reward ? "true" : "false"));
            });
        return ad;
    }
    // Calls the controller's static entry point directly on the test's thread, skipping the
    // listener that Android would call. Units other than banner and interstitial go to the
    // rewarded controller.
    static void Route(AdUnit unit, const std::string& id, const std::string& event,
                      const std::string& data) {
        switch (unit) {
            case AdUnit::Banner:
                BannerController::HandleAdEvent(id, event, data);
                break;
            case AdUnit::Interstitial:
                InterstitialController::HandleAdEvent(id, event, data);
                break;
            default:
                RewardedController::HandleAdEvent(id, event, data);
                break;
        }
    }
    // Tells whether the controller still knows the ad, which is separate from whether the ad is
    // destroyed. The cast result is used as it is, so the unit must have its own kind of
    // controller running.
    bool InMap(AdUnit unit, const std::string& id) {
        const auto controller = running->GetAdUnitController(unit);
        if (unit == AdUnit::Banner)
            return std::dynamic_pointer_cast<BannerController>(controller)->Find(id) != nullptr;
        if (unit == AdUnit::Interstitial)
            return std::dynamic_pointer_cast<InterstitialController>(controller)->Find(id) !=
                   nullptr;
        return std::dynamic_pointer_cast<RewardedController>(controller)->Find(id) != nullptr;
    }
    // Optional because it can only be built once the base fixture's SetUp has made the Java side
    // available.
    std::optional<WebViewRecorder> recorder;
    // Callback names in the order they ran; a test that loops over cases has to clear it itself.
    std::vector<std::string> events;
};

// Shows one ad of each unit and compares the class, the order and the arguments of the Android
// calls, then the log line and the ad info.
TEST_F(WebViewAdsTest, ShowHandsTheHostPageAndTheCreativeToTheAndroidSide) {
    struct Case {
        AdUnit unit;
        const char* cls;
        // Exact call order. A banner registers its listener before it is shown, the two
        // full-screen units after.
        std::vector<std::string> methods;
        // Only the start of the message; the identifier, host file and contents are added in the
        // check below.
        const char* logText;
    };
    const Case cases[] = {
        {AdUnit::Banner,
         platform::android::WebViewBannerClass,
         {"SetAdEventListener", "ShowBanner"},
         "[CP] Show banner with id "},
        {AdUnit::Interstitial,
         platform::android::WebViewInterstitialClass,
         {"ShowInterstitial", "SetAdEventListener"},
         "[CP] Show interstitial with id "},
        {AdUnit::Rewarded,
         platform::android::WebViewRewardedClass,
         {"ShowRewarded", "SetAdEventListener"},
         "[CP] Show rewarded with id "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AdUnitName(c.unit));
        // Methods() would otherwise still list the calls of the unit before.
        recorder->calls.clear();
        const auto ad = Get(c.unit);
        ASSERT_TRUE(ad);
        ad->Show();
        Pump();
        EXPECT_EQ(recorder->Methods(), c.methods);
        // A JSON object with one entry, mapping the placeholder $asset_path_0$ to the local file
        // of creation "a". The host page gets it as the third argument.
        const std::string content = R"({"$asset_path_0$":")" + LocalContent("a") + R"("})";
        for (const auto& call : recorder->calls) {
            EXPECT_EQ(call.cls, c.cls);
            // The listener call carries other arguments, so only its class is compared.
            if (call.method == "SetAdEventListener") continue;
            EXPECT_EQ(call.args,
                      (std::vector<std::string>{ad->Identifier(), LocalHost("a"), content}));
        }
        // One log entry spread over three lines: the identifier, the host asset and the contents.
        EXPECT_TRUE(LogHas(engine::LogLevel::Info, c.logText + ad->Identifier() + ".\nHost asset " +
                                                       LocalHost("a") + "\nContents:" + content));
        // Listeners are kept by class name, which is how the platform thread test further down
        // finds the one to call.
        EXPECT_TRUE(recorder->listeners.contains(c.cls));
        // The ad was taken while the queue stood at its first entry, so its info must match
        // position 0.
        EXPECT_EQ(ad->CurrentlyDisplayedAdInfo(),
                  DisplayedAdInfo::From(Queue(c.unit)->At(0), "default"));
    }
}

// Sends one event to a fresh ad per row and checks the callbacks, the ad's state, the controller's
// map and the log. An unrecognized event changes nothing on the ad and logs an error with the
// event name and data.
TEST_F(WebViewAdsTest, EventsReachTheAdTheyName) {
    struct Case {
        AdUnit unit;
        const char* event;
        const char* data;
        std::vector<std::string> events;  // callbacks run on the ad
        // Differs from inMap on purpose: "override" destroys a banner but leaves it in the map,
        // "unloaded" takes it out without destroying it, and a hidden interstitial or rewarded ad
        // is both destroyed and removed.
        bool destroyed;
        bool inMap;
        // Read only when the row has a log text.
        engine::LogLevel level;
        const char* log;  // "" for none; "<id>" stands for the ad's identifier
    };
    using L = engine::LogLevel;
    // The data of "shown" decides between Shown and ShowFailed: "true" and " TRUE " count as
    // success, so case and outer spaces are ignored, while "false" and "maybe" fail. For a
    // rewarded ad the data of the hidden event is the reward, and "1" is not accepted as true. The
    // result callback comes before Hidden. "OnAdHidden" is known to the rewarded controller but
    // not to the interstitial one.
    const Case cases[] = {
        {AdUnit::Banner, "shown", "true", {"Shown"}, false, true, L::Info, ""},
        {AdUnit::Banner, "shown", "maybe", {"ShowFailed"}, false, true, L::Info, ""},
        {AdUnit::Banner, "click", "", {"Clicked"}, false, true, L::Info, ""},
        {AdUnit::Banner, "hidden", "", {}, false, true, L::Info, "[CP] Banner hidden."},
        {AdUnit::Banner,
         "override",
         "",
         {},
         true,
         true,
         L::Warning,
         "[CP] You've shown another banner w/o properly destroying previous banner."},
        {AdUnit::Banner, "unloaded", "", {}, false, false, L::Info, ""},
        {AdUnit::Banner,
         "closed",
         "x",
         {},
         false,
         true,
         L::Error,
         "[CP] Unrecognized ad event closed for banner with id <id> and data: x"},
        {AdUnit::Interstitial, "shown", " TRUE ", {"Shown"}, false, true, L::Info, ""},
        {AdUnit::Interstitial, "shown", "false", {"ShowFailed"}, false, true, L::Info, ""},
        {AdUnit::Interstitial, "click", "", {"Clicked"}, false, true, L::Info, ""},
        {AdUnit::Interstitial, "hidden", "", {"Hidden"}, true, false, L::Info, ""},
        {AdUnit::Interstitial,
         "OnAdHidden",
         "true",
         {},
         false,
         true,
         L::Error,
         "[CP] Unrecognized ad event OnAdHidden for interstitial with id <id> and data: true"},
        {AdUnit::Rewarded, "shown", "true", {"Shown"}, false, true, L::Info, ""},
        {AdUnit::Rewarded, "click", "", {"Clicked"}, false, true, L::Info, ""},
        {AdUnit::Rewarded,
         "hidden",
         "true",
         {"HiddenWithResult true", "Hidden"},
         true,
         false,
         L::Info,
         ""},
        {AdUnit::Rewarded,
         "OnAdHidden",
         "true",
         {"HiddenWithResult true", "Hidden"},
         true,
         false,
         L::Info,
         ""},
        {AdUnit::Rewarded,
         "OnAdHidden",
         "1",
         {"HiddenWithResult false", "Hidden"},
         true,
         false,
         L::Info,
         ""},
        {AdUnit::Rewarded,
         "loaded",
         "",
         {},
         false,
         true,
         L::Error,
         "[CP] Unrecognized ad event loaded for rewarded with id <id> and data: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AdUnitName(c.unit) + " " + c.event + " " + c.data);
        events.clear();
        // Keeps the count of one below true for this row alone, as several rows could log alike.
        Log().Clear();
        const auto ad = Get(c.unit);
        Route(c.unit, ad->Identifier(), c.event, c.data);
        // Lets work queued for the main thread run before the results are compared.
        Pump();
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(ad->IsDestroyed(), c.destroyed);
        // The local pointer keeps the ad alive, so its identifier can still be asked for after the
        // controller has dropped it.
        EXPECT_EQ(InMap(c.unit, ad->Identifier()), c.inMap);
        // Tests the first character, which is the terminating zero for an empty text.
        if (*c.log) {
            std::string text = c.log;
            // Replaces the four characters of "<id>" with the real identifier, which is known only
            // once the ad exists. A text without the mark is used unchanged.
            if (const auto at = text.find("<id>"); at != std::string::npos)
                text.replace(at, 4, ad->Identifier());
            EXPECT_EQ(Count(c.level, text), 1) << text;
        }
        // The stored reward must agree with the callback. Reading events[0] relies on each
        // destroying rewarded row listing a HiddenWithResult entry first.
        if (auto rewarded = std::dynamic_pointer_cast<Rewarded>(ad); rewarded && c.destroyed) {
            EXPECT_EQ(rewarded->GrantReward(), c.events[0] == "HiddenWithResult true");
        }
    }
}

// Routes events to an identifier no ad has. The banner controller drops them silently, while the
// full-screen controllers warn, with their own words for the event: "click" is reported as
// 'clicked', "shown" as 'executed', and "hidden" or "OnAdHidden" as 'hidden'.
TEST_F(WebViewAdsTest, EventsForAdsNoLongerThereAreWarnedAboutOrDropped) {
    struct Case {
        AdUnit unit;
        const char* event;
        const char* warning;  // "" for a silent drop
    };
    const Case cases[] = {
        {AdUnit::Banner, "click", ""},
        {AdUnit::Banner, "shown", ""},
        {AdUnit::Interstitial, "click",
         "Received a 'clicked' event for interstitial which is no longer available."},
        {AdUnit::Interstitial, "hidden",
         "Received a 'hidden' event for interstitial which is no longer available."},
        {AdUnit::Interstitial, "shown",
         "Received an 'executed' event for interstitial which is no longer available."},
        {AdUnit::Rewarded, "click",
         "Received a 'clicked' event for rewarded which is no longer available."},
        {AdUnit::Rewarded, "OnAdHidden",
         "Received a 'hidden' event for rewarded which is no longer available."},
        {AdUnit::Rewarded, "shown",
         "Received an 'executed' event for rewarded which is no longer available."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AdUnitName(c.unit) + " " + c.event);
        Log().Clear();
        // This test takes no ad from the service, so there is nothing for the identifier to match.
        Route(c.unit, "00000000-0000-0000-0000-000000000000", c.event, "true");
        // The silent case demands a log with no entries at all, of whatever level, which is why it
        // is cleared for every row.
        if (*c.warning)
            EXPECT_EQ(Count(engine::LogLevel::Warning, c.warning), 1);
        else
            EXPECT_TRUE(Log().Entries().empty());
    }
}

// Deinitializing the service leaves the static entry points without a controller. They must then
// log an error and return, since Android may still send events after the service has stopped.
TEST_F(WebViewAdsTest, EventsWithoutAnActiveControllerAreDroppedWithAnError) {
    running->Deinitialize();
    const std::pair<AdUnit, const char*> cases[] = {
        {AdUnit::Banner, "[CP] Banner event received, but the controller is not set!"},
        {AdUnit::Interstitial, "[CP] Interstitial event received, but the controller is not set!"},
        {AdUnit::Rewarded, "[CP] Rewarded event received, but the controller is not set!"},
    };
    for (const auto& [unit, error] : cases) {
        Route(unit, "any", "shown", "true");
        // The log is not cleared between units; the count stays at one because each message names
        // its own unit.
        EXPECT_EQ(Count(engine::LogLevel::Error, error), 1) << AdUnitName(unit);
    }
}

// A repeated "shown" still reaches the callback, but the ad remembers that its impression was
// tracked, so neither the targets nor the waterfall see a second one.
TEST_F(WebViewAdsTest, TwoShownEventsRunShownTwiceButCountOneImpression) {
    const auto ad = Get(AdUnit::Interstitial);
    Route(AdUnit::Interstitial, ad->Identifier(), "shown", "true");
    Route(AdUnit::Interstitial, ad->Identifier(), "shown", "true");
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"Shown", "Shown"}));
    EXPECT_TRUE(ad->ImpressionTracked());
    // The line written by the fake target for creation "a"; a second impression would write it
    // again and make the count 2.
    EXPECT_EQ(std::count(journal->begin(), journal->end(), "True Interstitial creation-a"), 1)
        << "one impression target call";
    // The index starts at 0 and one impression moves it to 1. With two entries queued, a second
    // advance could not leave it at 1.
    EXPECT_EQ(Queue(AdUnit::Interstitial)->CurrentAdIndex(), 1) << "one advance of the waterfall";
}

// Follows a rewarded ad past its end: the hidden event removes it from the controller, and a later
// event for the same identifier finds nothing.
TEST_F(WebViewAdsTest, ARewardedHiddenWithTheRewardIsGoneForLaterEvents) {
    const auto ad = std::dynamic_pointer_cast<Rewarded>(Get(AdUnit::Rewarded));
    Route(AdUnit::Rewarded, ad->Identifier(), "OnAdHidden", "true");
    // There is no Pump in this test, so both callbacks must run inside the routed call itself.
    EXPECT_EQ(events, (std::vector<std::string>{"HiddenWithResult true", "Hidden"}));
    // The result stays readable on the ad after it has been hidden.
    EXPECT_TRUE(ad->GrantReward());
    Route(AdUnit::Rewarded, ad->Identifier(), "shown", "true");
    EXPECT_EQ(Count(engine::LogLevel::Warning,
                    "Received an 'executed' event for rewarded which is no longer available."),
              1);
    // Still the two entries from above: the late "shown" ran no callback although the test holds
    // the ad.
    EXPECT_EQ(events.size(), 2u);
}

// Goes through the disposed error in both modes of Exceptions: raised to the caller, or passed to
// the WouldThrow listeners while the call returns normally.
TEST_F(WebViewAdsTest, ShowingADisposedAdReportsTheErrorAndCallsNothingOnAndroid) {
    for (const bool throwing : {false, true}) {
        SCOPED_TRACE(throwing ? "raised" : "logged");
        // The flag is written as a quoted string, giving {"throwExceptions": "true"} or
        // {"throwExceptions": "false"}.
        Exceptions::Initialize(std::make_shared<PropertyTree>(PropertyTree::Parse(
            std::string(R"({"throwExceptions": ")") + (throwing ? "true" : "false") + "\"}")));
        recorder->calls.clear();
        std::vector<std::string> notThrown;
        // The callback writes to a vector local to this round, so it has to be removed again
        // before the round ends.
        const auto token = Exceptions::WouldThrow().Add(
            [&](const std::exception& e) { notThrown.push_back(e.what()); });
        const auto interstitial =
            std::dynamic_pointer_cast<Interstitial>(Get(AdUnit::Interstitial));
        // Hiding is final for an interstitial, unlike a banner, so the ShowAsync that follows runs
        // on a disposed ad.
        interstitial->Hide();
        // The call itself does not throw in either mode; the error is kept in the task and
        // examined below.
        Task<> shown = interstitial->ShowAsync();
        const auto banner = Get(AdUnit::Banner);
        banner->Destroy();
        // Drops whatever disposing the ads may have sent, so that the last check sees only the
        // calls made from here on.
        recorder->calls.clear();
        if (throwing) {
            EXPECT_TRUE(shown.IsFaulted());
            EXPECT_THROW(banner->Show(), std::logic_error);
        } else {
            // In the logged mode the task counts as succeeded even though nothing was shown.
            EXPECT_TRUE(shown.IsSucceeded());
            banner->Show();
            // Two messages, one from ShowAsync on the interstitial and one from Show on the
            // banner.
            EXPECT_EQ(notThrown, std::vector<std::string>(2, WebViewAd::DisposedMessage));
        }
        EXPECT_TRUE(recorder->calls.empty());
        Exceptions::WouldThrow().Remove(token);
    }
}

// Hide only takes a banner off the screen and it can be shown again; Destroy ends it. The
// controller keeps the destroyed banner in its map until the "unloaded" event comes back from
// Android.
TEST_F(WebViewAdsTest, BannerHideKeepsItUsableAndDestroyUnloadsIt) {
    const auto banner = Get(AdUnit::Banner);
    banner->Show();
    banner->Hide();
    EXPECT_FALSE(banner->IsDestroyed());
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "[CP] Hide banner"));
    banner->Show();
    banner->Destroy();
    EXPECT_TRUE(banner->IsDestroyed());
    // Each Show registers the listener anew, so the pair SetAdEventListener and ShowBanner appears
    // twice.
    EXPECT_EQ(recorder->Methods(),
              (std::vector<std::string>{"SetAdEventListener", "ShowBanner", "HideBanner",
                                        "SetAdEventListener", "ShowBanner", "UnloadBanner"}));
    // One entry for the whole sequence, although the banner was both hidden and destroyed.
    EXPECT_EQ(events, std::vector<std::string>{"Hidden"});
    EXPECT_TRUE(InMap(AdUnit::Banner, banner->Identifier())) << "until Android says unloaded";
}

// Calls the registered listener from the platform thread, as Android would, and checks that the
// event waits there for the main thread.
TEST_F(WebViewAdsTest, ListenerEventsFromThePlatformThreadArriveOnTheMainThread) {
    const auto banner = Get(AdUnit::Banner);
    banner->Show();
    // The listener exists only after Show has registered it.
    const auto listener = recorder->listeners.at(platform::android::WebViewBannerClass);
    // The identifier is copied into the task, so the platform thread does not touch the banner.
    D().Thread().Post([this, listener, id = banner->Identifier()] {
        D().Java().CallProxy(listener, "OnAdEventReceived",
                             {std::string(id), std::string("shown"), std::string("true")});
    });
    // Without this wait the next check could pass merely because the posted call had not run yet.
    D().WaitIdle();
    EXPECT_TRUE(events.empty()) << "nothing runs on the platform thread";
    Pump();
    EXPECT_EQ(events, std::vector<std::string>{"Shown"});
    EXPECT_TRUE(banner->ImpressionTracked());
}

// Calls the ad directly, with no event from Android, so Impress and Click are tested apart from
// the routing.
TEST_F(WebViewAdsTest, ImpressIsCountedOnceAndClicksGoThroughTheClickTargets) {
    const auto ad = Get(AdUnit::Rewarded);
    ad->Impress();
    ad->Impress();
    ad->Click();
    Pump();
    // The impression and click fakes write the same line, so 2 is one impression plus one click;
    // counting the second Impress would give 3.
    EXPECT_EQ(std::count(journal->begin(), journal->end(), "True Rewarded creation-a"), 2)
        << "one impression and one click, both to the fakes named True";
    // Impress does not run Shown, which belongs to the event from Android.
    EXPECT_EQ(events, std::vector<std::string>{"Clicked"});
}

// An ad can outlive its service when a caller keeps the pointer. The click then fails inside, is
// caught and logged, and Clicked does not run.
TEST_F(WebViewAdsTest, AClickAfterTheServiceIsGoneIsLoggedAndRunsNoCallback) {
    const auto ad = Get(AdUnit::Banner);
    running->Deinitialize();
    running.reset();
    ad->Click();
    Pump();
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "[CP] Exception during click.\n"));
    EXPECT_TRUE(events.empty());
}

// The size is static and so outlives a single test; the last step brings the default back for the
// tests that follow.
TEST_F(WebViewAdsTest, TheSupportedBannerSizeIs320By50UnlessSet) {
    EXPECT_EQ(BannerController::GetSupportedBannerSize(), glm::vec2(320.0f, 50.0f));
    BannerController::SetSupportedBannerSize({728.0f, 90.0f});
    EXPECT_EQ(BannerController::GetSupportedBannerSize(), glm::vec2(728.0f, 90.0f));
    // A size this close to zero counts as not set, so the default of 320 by 50 returns.
    BannerController::SetSupportedBannerSize({0.0f, 1e-6f});
    EXPECT_EQ(BannerController::GetSupportedBannerSize(), glm::vec2(320.0f, 50.0f));
}

}  // namespace
}  // namespace crosspromo_test
