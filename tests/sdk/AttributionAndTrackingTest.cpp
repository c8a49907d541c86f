// Attribution and ad analytics behind Ravelin on the simulated device: the conversion data's
// attribution source, the start held for a custom user id, the ad events the provider's lists
// turn into, the failure report that needs a connection, the tablet test, the review-mode prompt,
// the tester overlay switch and the two auxiliary components.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/DeviceRegionMechanism.h"
#include "sdk/Ravelin.h"
#include "sdk/WhitelistMechanism.h"
#include "sdk/analytics/AnalyticsTracker.h"
#include "sdk/analytics/AppsFlyerProvider.h"
#include "sdk/tester/FPSCounter.h"
#include "sdk/tester/TesterGUI.h"
#include "tests/sdk/RavelinStartupFixture.h"

namespace {

using ravelin::AnalyticsTracker;
using ravelin::AppsFlyerProvider;
using ravelin::Ravelin;

// Tests use Run to boot a configured simulated run, advance it with Settle, then read the recorded
// calls back by service and method name. Each Run restarts the device, so tests fetch the provider
// or Ravelin instance again afterwards instead of keeping a pointer across runs.
class AttributionAndTrackingTest : public testing_support::RavelinStartupFixture {
  protected:
    // A fresh run with both consents stored (no popup), the given local flags and sandbox.
    // `fresh`: a new install; otherwise the next run of the same one.
    void Run(const std::map<std::string, std::string>& flags = {},
             const std::function<void(platform::Sandbox&)>& edit = {}, bool fresh = true) {
        Restart();
        // The wipe has to come before the two consent values are written, or it would erase them
        // and the popup would return. With `fresh` false the stored preferences survive the
        // restart.
        if (fresh) E().Prefs().DeleteAll();
        UseConfiguration(Plist(flags));
        E().Prefs().SetInt("consent_status_PrivacyPolicy", 1);
        E().Prefs().SetInt("consent_status_Analytics", 1);
        // The sandbox starts from its defaults on each call, so an edit made for one table row
        // does not leak into the next.
        platform::Sandbox sandbox;
        if (edit) edit(sandbox);
        // Device settings go in before Boot so that the start already sees the region, packages
        // and remote values a test has chosen.
        D().Configure(sandbox);
        Boot();
    }
    // "name {parameters}" of every analytics event logged this run.
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        // The order of the log is kept, and dump() writes compact JSON, so expected strings have
        // no space after a colon or comma, as in ad_video {"ad_location":"menu_unlock"}.
        for (const auto& e : Recorded("firebase-analytics", "logEvent"))
            out.push_back(e.arguments.value("name", "") + " " + e.arguments["parameters"].dump());
        return out;
    }
};

TEST_F(AttributionAndTrackingTest, ConversionDataRecordsTheAttributionSource) {
    struct Case {
        const char* name;
        std::string data;
        std::vector<std::string> adNetwork, campaign;
        std::optional<std::string> stored;
        bool publicEvent;  // Ravelin's ReceivedConversionData (only with a data map)
    };
    // The status decides the source: "Organic" gives organic, "Non-organic" gives media_source and
    // falls back to organic when that is absent. Without a status no source is stored or reported,
    // yet the campaign still is. Text that does not parse yields neither.
    const Case cases[] = {
        {"organic", R"({"af_status":"Organic"})", {"organic"}, {}, "organic", true},
        {"non-organic with source and campaign",
         R"({"af_status":"Non-organic","media_source":"fb_ads","campaign":"spring"})",
         {"fb_ads"},
         {"spring"},
         "fb_ads",
         true},
        {"non-organic without a source",
         R"({"af_status":"Non-organic"})",
         {"organic"},
         {},
         "organic",
         true},
        {"no status", R"({"campaign":"spring"})", {}, {"spring"}, std::nullopt, true},
        {"not JSON", "not json", {}, {}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 60 second delay keeps the device's own conversion data away during the 0.3 seconds a
        // row lasts, so the direct call below is the one being counted.
        Run({}, [](platform::Sandbox& s) { s.attribution.delaySeconds = 60; });
        Settle(0.2);
        AppsFlyerProvider* provider = Ravelin::Instance()->AppsFlyer();
        ASSERT_NE(provider, nullptr);
        int internal = 0, forwarded = 0;
        provider->ReceivedConversionData.Add([&] { ++internal; });
        Ravelin::ReceivedConversionData().Add(
            [&](const ravelin::ConversionDataMap&) { ++forwarded; });
        provider->onConversionDataSuccess(c.data);
        // Both counters are read without a Settle, so the callbacks must run inside the call
        // itself. The internal event fires for unreadable data too, while the public one needs a
        // parsed map.
        EXPECT_EQ(internal, 1);
        EXPECT_EQ(forwarded, c.publicEvent ? 1 : 0);
        // The flag is set even for the "not json" row: it means an answer has arrived, not that
        // the answer was usable.
        EXPECT_TRUE(provider->HasConversionData);
        Settle(0.1);
        EXPECT_EQ(UserProperties("ad_network"), c.adNetwork);
        EXPECT_EQ(UserProperties("campaign"), c.campaign);
        // HasKey tells a missing key from a stored empty string, which GetString with its ""
        // default could not.
        EXPECT_EQ(E().Prefs().HasKey(AppsFlyerProvider::AdSourceKey), c.stored.has_value());
        if (c.stored) {
            EXPECT_EQ(E().Prefs().GetString(AppsFlyerProvider::AdSourceKey, ""), *c.stored);
        }
        EXPECT_EQ(Lines(engine::LogLevel::Warning, "onConversionDataSuccess :: ").size(),
                  c.publicEvent ? 0u : 1u);
    }
}

TEST_F(AttributionAndTrackingTest, ExpectedCustomUserIdHoldsTheStartUntilItIsSet) {
    // The flag is accepted as "true" here and as "TRUE" in the second half, so its case does not
    // matter.
    Run({{"USE_CUSTOM_USER_ID", "true"}, {"wait_for_deeplink", "TRUE"}});
    Settle(20);
    AppsFlyerProvider* provider = Ravelin::Instance()->AppsFlyer();
    ASSERT_NE(provider, nullptr);
    // Initialising and starting are separate steps. The missing id holds back the start alone, and
    // 20 simulated seconds pass without a timeout releasing it.
    EXPECT_EQ(Recorded("appsflyer", "initSDK").size(), 1u);
    EXPECT_TRUE(Recorded("appsflyer", "startSDK").empty());
    EXPECT_FALSE(Ravelin::InitializationComplete()) << "the ads wait for the conversion data";

    Ravelin::SetCustomUserId("player-7");
    const auto ids = Recorded("appsflyer", "setCustomerUserId");
    ASSERT_EQ(ids.size(), 1u) << "the app instance id is not used when a custom id is expected";
    EXPECT_EQ(ids[0].arguments.value("id", ""), "player-7");
    // No time passes between setting the id and these checks, so SetCustomUserId must itself pass
    // on the id and then start both the SDK and its ad revenue part.
    EXPECT_EQ(Recorded("appsflyer", "startSDK").size(), 1u);
    EXPECT_EQ(Recorded("appsflyer", "adRevenue.start").size(), 1u);
    // The conversion data can arrive once the SDK has started, so initialization needs this extra
    // time to complete.
    Settle(1.5);
    EXPECT_TRUE(Ravelin::InitializationComplete());

    // An id set before attribution exists is passed on when it starts.
    Restart();
    // Run is not used here because it would store the consents. Without them the popup stays open,
    // which gives a moment when an id can be set before attribution exists.
    E().Prefs().DeleteAll();
    UseConfiguration(Plist({{"USE_CUSTOM_USER_ID", "TRUE"}}));
    Start();
    Ravelin::SetCustomUserId("player-8");
    Settle(0.5);
    // Accepting must come after SetCustomUserId, since the acceptance is what lets attribution
    // start and pick up the waiting id.
    D().Popup().Accept();
    Settle(0.5);
    ASSERT_EQ(Recorded("appsflyer", "setCustomerUserId").size(), 1u);
    EXPECT_EQ(Recorded("appsflyer", "setCustomerUserId")[0].arguments.value("id", ""), "player-8");
    EXPECT_EQ(Recorded("appsflyer", "startSDK").size(), 1u);
}

TEST_F(AttributionAndTrackingTest, ProviderEventsBecomeAnalyticsEventsAndPublicCallbacks) {
    Run();
    bool online = true;
    // The probe holds `online` by reference, so changing the variable later changes the next
    // answer without installing a new probe.
    AnalyticsTracker::SetConnectivityProbe(
        [&online](std::function<void(bool)> answer) { answer(online); });
    Settle(1.5);
    testing_support::RecordingAdsProvider* provider = Provider();
    ASSERT_NE(provider, nullptr);
    std::vector<std::string> raised;
    for (const char* list :
         {"InterstitialDisplayEvent", "InterstitialCloseEvent", "InterstitialClickEvent",
          "InterstitialFailEvent", "VideoDisplayEvent", "VideoSuccessEvent", "VideoCancelEvent",
          "VideoClickEvent", "VideoFailEvent", "BannerDisplayEvent"})
        Ravelin::EventNamed(list)->Add([&raised, list] { raised.push_back(list); });

    struct Case {
        const char* name;
        std::function<void()> raise;
        std::vector<std::string> callbacks;
        std::vector<std::string> events;
    };
    // Rows share one run and depend on their order: the offline row turns `online` off and it
    // stays off for the banner row. Provider events and public lists have different names, for
    // instance EndOfAdEvent raises InterstitialCloseEvent.
    const Case cases[] = {
        {"interstitial shown",
         [&] { provider->InterstitialDisplayEvent.Raise("scene_load"); },
         {"InterstitialDisplayEvent"},
         {R"(ad {"ad_location":"scene_load","ad_type":"interstitial"})"}},
        {"interstitial closed",
         [&] { provider->EndOfAdEvent.Raise(); },
         {"InterstitialCloseEvent"},
         {}},
        {"interstitial clicked",
         [&] { provider->InterstitialClickedEvent.Raise(); },
         {"InterstitialClickEvent"},
         {}},
        {"interstitial failed",
         [&] { provider->AdFailEvent.Raise(); },
         {"InterstitialFailEvent"},
         {}},
        {"video shown",
         [&] { provider->VideoDisplayEvent.Raise("menu_unlock"); },
         {"VideoDisplayEvent"},
         {R"(ad {"ad_location":"menu_unlock","ad_type":"rewarded"})",
          R"(ad_video {"ad_location":"menu_unlock"})"}},
        {"video cached",
         [&] { provider->VideoCachedSuccessfulEvent.Raise(); },
         {},
         {R"(ad_fill {"ad_type":"rewarded"})"}},
        {"video canceled",
         [&] { provider->VideoCanceledEvent.Raise(); },
         {"VideoCancelEvent"},
         {R"(ad_fill {"ad_type":"rewarded"})"}},
        {"video rewarded", [&] { provider->VideoSuccessEvent.Raise(); }, {"VideoSuccessEvent"}, {}},
        {"video clicked", [&] { provider->VideoClickEvent.Raise(); }, {"VideoClickEvent"}, {}},
        {"video failed online",
         [&] { provider->VideoFailEvent.Raise("earn_skips"); },
         {"VideoFailEvent"},
         {R"(ad_fail {"ad_location":"earn_skips","ad_type":"rewarded"})"}},
        {"video failed offline",
         [&] {
             online = false;
             provider->VideoFailEvent.Raise("earn_skips");
         },
         {"VideoFailEvent"},
         {}},
        {"banner shown", [&] { provider->BannerShowEvent.Raise(); }, {"BannerDisplayEvent"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Events pile up over the rows, so the old count marks where this row's part begins. If 3
        // were logged before and 5 after, the last two are compared, and a surplus or misordered
        // event fails the row.
        const std::size_t before = Events().size();
        raised.clear();
        c.raise();
        Settle(0.1);
        EXPECT_EQ(raised, c.callbacks);
        const std::vector<std::string> all = Events();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                  c.events);
    }
    // One warning for the whole table: the offline failure logs it in place of ad_fail, and the
    // online failure logs none.
    EXPECT_EQ(Lines(engine::LogLevel::Warning, "No internet connection").size(), 1u);

    // The game's no-fill report goes the same way.
    online = true;
    Ravelin::TrackNoRewardedVideo("menu_unlock");
    Settle(0.1);
    // The location differs from the "earn_skips" of the earlier ad_fail, so an old event left at
    // the end of the log could not pass for this one.
    EXPECT_EQ(Events().back(), R"(ad_fail {"ad_location":"menu_unlock","ad_type":"rewarded"})");
}

TEST_F(AttributionAndTrackingTest, NoTabletIsLoggedOncePerInstallOnAPhone) {
    // Worked through: 1080/420 is 2.571 and 1920/420 is 4.571 inches, and the root of 6.612 +
    // 20.898 is about 5.245.
    EXPECT_NEAR(AnalyticsTracker::DiagonalInches({1080, 1920, 420, 420}), 5.245, 0.01);
    // A zero density returns 0 instead of the infinity a floating-point division would give.
    EXPECT_EQ(AnalyticsTracker::DiagonalInches({1080, 1920, 0, 420}), 0);
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        auto device = [tablet](platform::Sandbox& s) { s.device.tablet = tablet; };
        auto noTablet = [this] {
            std::size_t n = 0;
            // The trailing space ends the event name, so a longer name with the same beginning is
            // not counted. The bool adds 0 or 1.
            for (const std::string& e : Events()) n += e.starts_with("no_tablet ");
            return n;
        };
        Run({}, device);
        Settle(1.5);
        EXPECT_EQ(Ravelin::Instance()->Tracker()->IsTablet(), tablet);
        EXPECT_EQ(noTablet(), tablet ? 0u : 1u) << "the providers check ran more than once";
        // Keeping the preferences makes this the second run of the same install, so the phone's
        // count drops from 1 to 0.
        Run({}, device, false);
        Settle(1.5);
        EXPECT_EQ(noTablet(), 0u) << "once per install";
    }
}

TEST_F(AttributionAndTrackingTest, ReviewModePromptShowsOnceUnlessTheParameterSaysFalse) {
    struct Case {
        const char* remote;  // null: no remote value, the local "TRUE" applies
        bool shown;
    };
    // The test is for "false" in any of these spellings, not for "true", which is why "yes" still
    // shows the prompt.
    const Case cases[] = {
        {nullptr, true}, {"false", false}, {"FALSE", false}, {"False", false}, {"yes", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote ? c.remote : "local");
        Run({{"RAVELIN_SHOW_IDFA_POPUP", "TRUE"}}, [&c](platform::Sandbox& s) {
            // The null row must skip this assignment, because a null pointer cannot be turned into
            // a string.
            if (c.remote) s.remoteConfig.values["RAVELIN_SHOW_IDFA_POPUP"] = c.remote;
        });
        Settle(1);
        // Turning review mode off must neither show the prompt nor use up its one showing.
        Ravelin::SetReviewMode(false);
        EXPECT_FALSE(Ravelin::Instance()->ReviewPopupShowed());
        Ravelin::SetReviewMode(true);
        EXPECT_EQ(Ravelin::Instance()->ReviewPopupShowed(), c.shown);
        // The flag may already be set by now, so it cannot reveal a second attempt. The error log
        // is checked instead.
        Ravelin::SetReviewMode(true);
        Settle(0.5);
        EXPECT_TRUE(Lines(engine::LogLevel::Error, "Error while showing popup").empty());
    }
}

TEST_F(AttributionAndTrackingTest, TesterOverlayOnlyWhenTheRemoteSwitchIsExactlyTrue) {
    for (const char* value : {"TRUE", "true", ""}) {
        SCOPED_TRACE(value);
        Run({}, [value](platform::Sandbox& s) {
            if (*value) s.remoteConfig.values["TESTER_GUI_ON"] = value;
        });
        Settle(1);
        // The match is exact: "true" leaves the overlay off, unlike USE_CUSTOM_USER_ID. Wrapping
        // the value in a string compares the text, not the pointers.
        const bool expected = std::string(value) == "TRUE";
        engine::GameObject* overlay = E().FindObject("TesterGUI", true);
        EXPECT_EQ(overlay != nullptr, expected);
        if (overlay) {
            EXPECT_EQ(overlay->Parent(), E().FindObject("Ravelin", true));
        }
        // "TRUE" runs first, so the following rows also show that the static instance does not
        // outlive its run.
        EXPECT_EQ(ravelin::TesterGUI::Instance() != nullptr, expected);
    }
    Ravelin::ShowFPSCounter(0.1f, 0.9f);
    Ravelin::ShowFPSCounter(0.5f, 0.5f);  // one counter at most
    Frames(1);
    EXPECT_EQ(E().FindObjectsOfType<ravelin::FPSCounter>(true).size(), 1u);
    Ravelin::HideFPSCounter();
    Frames(1);
    EXPECT_EQ(E().FindObject("fpsCounter", true), nullptr);
}

TEST_F(AttributionAndTrackingTest, SocialSdkReadinessIsPassedOnOnce) {
    Run();
    int ready = 0;
    // The handler is added after Run has booted and is still called, so readiness comes later than
    // the boot.
    Ravelin::FbInitComplete().Add([&ready] { ++ready; });
    Settle(2);
    EXPECT_EQ(ready, 1);
    // Without a provider the ads stay off, and nothing is left behind. (The ads start at the end
    // of the first frame, so the factory set after the start still counts.)
    Run();
    Ravelin::SetAdsProviderFactory(
        [](engine::GameObject&) -> ravelin::IAdsProvider* { return nullptr; });
    Settle(2);
    // A factory that returns null must not block the start: initialization completes with no ads
    // provider.
    EXPECT_TRUE(Ravelin::InitializationComplete());
    EXPECT_EQ(Ravelin::Instance()->AdsProvider(), nullptr);
    EXPECT_EQ(E().FindObject("IronSourceProvider", true), nullptr);
}

TEST_F(AttributionAndTrackingTest, AuxiliaryComponentsAnswerFromTheDevice) {
    // AUT cannot be shortened by cutting off its last letter, as that would give AU, which is
    // Australia. USA alone would not show the difference.
    EXPECT_EQ(ravelin::DeviceRegionMechanism::Alpha3ToAlpha2("AUT"), "AT");
    EXPECT_EQ(ravelin::DeviceRegionMechanism::Alpha3ToAlpha2("USA"), "US");
    EXPECT_EQ(ravelin::DeviceRegionMechanism::Alpha3ToAlpha2("XYZ"), "");
    EXPECT_EQ(ravelin::DeviceRegionMechanism::Alpha3ToAlpha2(""), "");
    struct Case {
        const char* region;
        std::vector<std::string> packages;
        const char* country;
        bool facebook;
    };
    // An unknown region such as ZZ gives an empty country, not the raw code. Either Facebook
    // package is enough, and an unrelated one beside it does not matter.
    const Case cases[] = {
        {"AT", {}, "AT", false},
        {"JP", {"com.example.other", "com.facebook.lite"}, "JP", true},
        {"ZZ", {"com.facebook.katana"}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        Run({}, [&c](platform::Sandbox& s) {
            s.device.region = c.region;
            s.device.installedPackages = c.packages;
        });
        EXPECT_EQ(Ravelin::GetDeviceRegion(), c.country);
        ASSERT_NE(ravelin::WhitelistMechanism::Instance(), nullptr);
        EXPECT_EQ(ravelin::WhitelistMechanism::Instance()->IsFacebookAppInstalled(), c.facebook);
    }
    Ravelin::ShowWifiSettings();
    const auto started = Recorded("device", "startActivity");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].arguments.value("action", ""), "android.settings.WIFI_SETTINGS");
}

}  // namespace
