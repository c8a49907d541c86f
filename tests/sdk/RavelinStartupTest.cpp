// Ravelin's staged start-up on the simulated device: the order of its steps for each setting of
// the remote and deep-link waits, the providers check re-run on every consent change, the
// conversion-data time-out, and local configurations that are missing, damaged or incomplete.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/services/Core.h"
#include "privacy/consent/IConsentService.h"
#include "sdk/Ravelin.h"
#include "sdk/analytics/AppsFlyerProvider.h"
#include "tests/sdk/RavelinStartupFixture.h"

namespace {

using ravelin::Ravelin;
using tessary::ConsentStatus;
using tessary::ConsentType;
using Flags = std::map<std::string, std::string>;

// Drives the whole start-up on simulated time and compares the recorded steps, the provider's
// recorded calls and the calls that reached the vendor SDKs. Each test puts its configuration,
// stored preferences and simulated device in place before Boot(), because the start-up acts on
// them from then on. Settle() then lets time pass until the awaited answers have arrived or run
// out. Table tests call Restart() and clear the preferences for each row, so one row's consent
// answers and session flag do not reach the next.
class RavelinStartupTest : public testing_support::RavelinStartupFixture {
  protected:
    // Dereferences the service without a check, so call it only after Boot() has started the
    // services.
    tessary::IConsentService& Consent() {
        return *tessary::Core::GetService<tessary::IConsentService>();
    }
    // The steps, without the consent answers of types other than Analytics.
    std::vector<std::string> Order() {
        std::vector<std::string> out;
        // A step is kept when it is no consent answer, or when it is one that names Analytics. The
        // answers of the other types would otherwise have to appear in each expected order.
        for (const std::string& step : Steps())
            if (!step.starts_with("consent answered") ||
                step.find("Analytics") != std::string::npos)
                out.push_back(step);
        return out;
    }
};

TEST_F(RavelinStartupTest, StepsComeInOrderForEachWaitSetting) {
    struct Case {
        const char* name;
        Flags flags;
        bool firstSession;
        bool storedConsent;  // answered on an earlier run: no popup
        std::vector<std::string> order;
        // Stands last with a default so that only the failing row has to name it.
        bool remoteFails = false;
    };
    // The consent service asks on its own while the framework starts; the remote fetch follows
    // once the remote configuration service reports itself initialised.
    const std::vector<std::string> head = {"SDK started",
                                           "framework up",
                                           "consent asked: waiting for the Analytics answer",
                                           "remote fetch",
                                           "consent answered: Analytics Granted",
                                           "attribution started"};
    // Puts the shared opening steps before a row's own ones. It works on a copy, so head stays the
    // same for the next row. The row with stored consent does not use it, as nothing is asked or
    // answered there.
    auto with = [&head](std::vector<std::string> tail) {
        std::vector<std::string> all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // With consent given at about 0.5 s, the remote configuration loads at about 2 s and the
    // conversion data arrives at about 4.5 s. A first-session wait runs from about 2 s to 8 s, so
    // the data falls inside it and does not cut it short. A later session waits for the data
    // itself. Without wait flags the ad network starts right after attribution, ahead of the data.
    // A failed fetch ends the remote wait just as a loaded one does.
    const Case cases[] = {
        {"no waits",
         {},
         true,
         false,
         with({"ad network started", "InitializationComplete", "conversion data received"})},
        {"after remote configuration",
         {{"initialize_after_remote_config", "TRUE"}},
         true,
         false,
         with({"ads wait for remote configuration", "remote configuration loaded",
               "ad network started", "InitializationComplete", "conversion data received"})},
        {"first session: deep-link wait, conversion data arrives during it",
         {{"initialize_after_remote_config", "TRUE"}, {"wait_for_deeplink", "TRUE"}},
         true,
         false,
         with({"ads wait for remote configuration", "remote configuration loaded",
               "first-session deep-link wait", "conversion data received",
               "first-session deep-link wait over", "ad network started",
               "InitializationComplete"})},
        {"later session: no deep-link wait, but the conversion data",
         {{"initialize_after_remote_config", "TRUE"}, {"wait_for_deeplink", "TRUE"}},
         false,
         false,
         with({"ads wait for remote configuration", "remote configuration loaded",
               "ads wait for conversion data", "conversion data received", "ad network started",
               "InitializationComplete"})},
        {"after remote configuration, which fails",
         {{"initialize_after_remote_config", "TRUE"}},
         true,
         false,
         with({"ads wait for remote configuration", "remote configuration failed",
               "ad network started", "InitializationComplete", "conversion data received"}),
         true},
        {"consent answered before: attribution starts with the framework",
         {{"wait_for_deeplink", "TRUE"}},
         false,
         true,
         {"SDK started", "framework up", "attribution started", "ads wait for conversion data",
          "remote fetch", "conversion data received", "ad network started",
          "InitializationComplete"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Preferences outlive Restart(), so the consent answers and session flag of the previous
        // row are cleared before this row's are written.
        E().Prefs().DeleteAll();
        UseConfiguration(Plist(c.flags));
        platform::Sandbox sandbox;
        sandbox.remoteConfig.latencySeconds = 2;  // loads after the consent answer
        sandbox.attribution.delaySeconds = 4;     // answers after the remote configuration
        sandbox.remoteConfig.failure = c.remoteFails;
        D().Configure(sandbox);
        // Only later sessions need a value; with the preferences cleared, a missing key counts as
        // the first session.
        if (!c.firstSession) E().Prefs().SetInt(Ravelin::FirstSessionKey, 0);
        // Both answers are stored as 1, which must count as granted: the provider is expected to
        // receive consent true below.
        if (c.storedConsent) {
            E().Prefs().SetInt("consent_status_PrivacyPolicy", 1);
            E().Prefs().SetInt("consent_status_Analytics", 1);
        }
        Boot();
        EXPECT_EQ(Ravelin::Instance()->IsFirstSession(), c.firstSession);
        Settle(0.5);
        // Half a second in, the attribution provider may exist only where the answer was already
        // stored; in the other rows the popup is still open.
        EXPECT_EQ(Ravelin::Instance()->AppsFlyer() != nullptr, c.storedConsent)
            << "attribution waits for the Analytics answer";
        // The popup is there to accept only when no answer was stored.
        if (!c.storedConsent) D().Popup().Accept();
        // Long enough for the slowest row, whose deep-link wait ends at about 8 s.
        Settle(12);
        EXPECT_EQ(Order(), c.order);
        EXPECT_TRUE(Ravelin::InitializationComplete());
        ASSERT_NE(Provider(), nullptr);
        // Comparing the whole list checks two things at once: the provider was initialised exactly
        // once, and with automatic caching on.
        EXPECT_EQ(Provider()->initialized, std::vector<bool>{true}) << "automatic caching";
        // An optional that was never set also fails here, so consent must actually have been
        // passed on.
        EXPECT_EQ(Provider()->consent, true);
        // Only the first-session row has this step. The small tolerance allows for rounding when
        // simulated time is added up.
        if (auto wait = StepTime("first-session deep-link wait")) {
            EXPECT_GE(*StepTime("first-session deep-link wait over") - *wait, 6.0 - 1e-6);
        }
    }
}

TEST_F(RavelinStartupTest, ProvidersCheckRunsOnEveryConsentChangeAndStartsEachProviderOnce) {
    UseConfiguration(Plist({{"manual_interstitial_caching", "TRUE"}}));
    Boot();
    Settle(0.5);
    Ravelin& sdk = *Ravelin::Instance();
    // The start-up has already run the check by now, so later counts are taken relative to this
    // one.
    const int before = sdk.ProviderChecks();
    EXPECT_EQ(sdk.AppsFlyer(), nullptr);
    EXPECT_EQ(E().FindObject(ravelin::AppsFlyerProvider::ObjectName, true), nullptr);
    // Ad calls before the answers warn, and go on.
    EXPECT_FALSE(Ravelin::IsRewardedReady("menu_unlock", false));
    Ravelin::ShowInterstitial("scene_load");
    // One warning for each of the two ad calls above.
    EXPECT_EQ(Lines(engine::LogLevel::Warning, Ravelin::ConsentUndefinedWarning).size(), 2u);

    // Changes of other types re-run the check, which finds the Analytics answer still missing.
    Consent().ConsentStatusChanged().Raise(ConsentType::Profiling, ConsentStatus::Granted);
    // Raise() only announces a change and stores nothing. That is why Analytics still counts as
    // unanswered, and why PrivacyPolicy is still unknown to the banner call further down.
    Consent().ConsentStatusChanged().Raise(ConsentType::PrivacyPolicy, ConsentStatus::Denied);
    EXPECT_EQ(sdk.ProviderChecks(), before + 2);
    EXPECT_EQ(sdk.AppsFlyer(), nullptr);

    // A denial is an answer: attribution starts without the GDPR consent, and the ads follow.
    Consent().SetConsentStatus(ConsentType::Analytics, ConsentStatus::Denied);
    Consent().ConsentStatusChanged().Raise(ConsentType::Analytics, ConsentStatus::Denied);
    // Storing the denial and announcing it add one check between them, not two.
    EXPECT_EQ(sdk.ProviderChecks(), before + 3);
    ASSERT_NE(sdk.AppsFlyer(), nullptr);
    EXPECT_FALSE(sdk.AppsFlyer()->hasGdprConsent);
    // True as soon as the event has been handled, while the provider itself is looked up only
    // after a little time has passed.
    EXPECT_TRUE(sdk.AdsInitialized());
    Settle(0.1);
    ASSERT_NE(Provider(), nullptr);
    // A single false: the manual_interstitial_caching flag turned automatic caching off, and the
    // provider was initialised once.
    EXPECT_EQ(Provider()->initialized, std::vector<bool>{false}) << "manual caching";
    EXPECT_EQ(Provider()->consent, false) << "PrivacyPolicy not granted";
    Ravelin::ShowBanner();
    EXPECT_EQ(Lines(engine::LogLevel::Warning, Ravelin::ConsentUndefinedWarning).size(), 3u)
        << "PrivacyPolicy was announced above, never stored: still unknown";

    // Later changes find nothing left to start.
    for (int i = 0; i < 3; ++i)
        Consent().ConsentStatusChanged().Raise(ConsentType::Analytics, ConsentStatus::Granted);
    Settle(0.1);
    // Two announcements of other types, one denial and three grants make six checks. Each still
    // runs, but the counts below must stay at one.
    EXPECT_EQ(sdk.ProviderChecks(), before + 6);
    EXPECT_EQ(E().FindObjectsOfType<ravelin::AppsFlyerProvider>(true).size(), 1u);
    EXPECT_EQ(E().FindObjectsOfType<testing_support::RecordingAdsProvider>(true).size(), 1u);
    EXPECT_EQ(Recorded("appsflyer", "startSDK").size(), 1u);
}

TEST_F(RavelinStartupTest, ConversionDataThatNeverArrivesTimesOutAfterTenSeconds) {
    struct Case {
        const char* name;
        double delaySeconds;
        bool failure;
        bool timedOut;
        std::string adNetwork;
    };
    // The limit is 10 s from the start of attribution, so 9 s is just in time and 30 s is too
    // late. A failure ends the wait when it arrives and is no time-out, yet it leaves the ad
    // network "unknown", as a time-out does.
    const Case cases[] = {
        {"answer after 30 s", 30, false, true, "unknown"},
        {"answer after 9 s", 9, false, false, "organic"},
        {"failure after 2 s", 2, true, false, "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        E().Prefs().DeleteAll();
        UseConfiguration(Plist({{"wait_for_deeplink", "TRUE"}}));
        E().Prefs().SetInt(Ravelin::FirstSessionKey, 0);
        E().Prefs().SetInt("consent_status_PrivacyPolicy", 1);
        E().Prefs().SetInt("consent_status_Analytics", 1);
        platform::Sandbox sandbox;
        sandbox.attribution.delaySeconds = c.delaySeconds;
        sandbox.attribution.failure = c.failure;
        D().Configure(sandbox);
        Boot();
        Settle(1);
        // Read after the first second, by which time attribution has started because both consents
        // were stored beforehand.
        const double started = *StepTime("attribution started");
        // 1 + 8.5 = 9.5 s since Boot(): past the answer at 9 s but short of the 10 s limit. The
        // extra second below takes the row that times out to 10.5 s.
        Settle(8.5);
        if (c.timedOut) {
            EXPECT_FALSE(Ravelin::InitializationComplete()) << "still waiting at 9.5 s";
            Settle(1);
        }
        EXPECT_TRUE(Ravelin::InitializationComplete());
        EXPECT_EQ(StepTime("conversion data timed out").has_value(), c.timedOut);
        if (c.timedOut) {
            // Measured between the two steps and not from Boot(), with some slack because time
            // advances in frames.
            EXPECT_NEAR(*StepTime("conversion data timed out") - started, 10.0, 0.05);
        }
        // The property must have been set exactly once, so one value followed by a corrected one
        // would fail.
        EXPECT_EQ(UserProperties("ad_network"), std::vector<std::string>{c.adNetwork});
        // The ad source is stored only when conversion data really arrived, neither after a
        // failure nor after a time-out.
        EXPECT_EQ(E().Prefs().HasKey(ravelin::AppsFlyerProvider::AdSourceKey),
                  !c.timedOut && !c.failure);
        // A late answer after the time-out changes nothing.
        Settle(25);
        // In the 30 s row the clock now stands at about 35.5 s, so the late answer has come in and
        // must not have made a second provider.
        EXPECT_EQ(E().FindObjectsOfType<testing_support::RecordingAdsProvider>(true).size(), 1u);
    }
}

TEST_F(RavelinStartupTest, BadLocalConfigurationKeepsTheGameRunningWithTheAffectedPartsOff) {
    struct Case {
        const char* name;
        std::optional<std::string> plist;  // none: the asset is missing
        const char* warning;
        bool attribution;  // the attribution SDK was started
        bool ads;          // a provider was made
    };
    // Each vendor depends on its own keys: without the IronSource key attribution still starts,
    // and without the attribution key the ads still do. When the dictionary cannot be used at all,
    // neither starts.
    const Case cases[] = {
        {"missing asset", std::nullopt, "is missing", false, false},
        {"root is an array", "<plist version=\"1.0\"><array><string>x</string></array></plist>",
         "root is not a dictionary", false, false},
        {"damaged", "<plist version=\"1.0\"><dict><key>appId</key>", "is damaged", false, false},
        {"no ad network key",
         "<plist version=\"1.0\"><dict><key>AppsFlyer_appId</key><string>a</string>"
         "<key>AppsFlyer_devKey</key><string>d</string></dict></plist>",
         "lacks \"IronSource_id\"", true, false},
        {"no attribution dev key",
         "<plist version=\"1.0\"><dict><key>AppsFlyer_appId</key><string>a</string>"
         "<key>IronSource_id</key><string>i</string></dict></plist>",
         "lacks \"AppsFlyer_devKey\"", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        E().Prefs().DeleteAll();
        UseConfiguration(c.plist);
        E().Prefs().SetInt("consent_status_PrivacyPolicy", 1);
        E().Prefs().SetInt("consent_status_Analytics", 1);
        Boot();
        Settle(3);
        // The message may be logged as a warning or as an error; only its absence from both levels
        // fails.
        EXPECT_FALSE(Lines(engine::LogLevel::Warning, c.warning).empty() &&
                     Lines(engine::LogLevel::Error, c.warning).empty());
        EXPECT_EQ(!Recorded("appsflyer", "startSDK").empty(), c.attribution);
        EXPECT_EQ(Provider() != nullptr, c.ads);
        // Also holds when neither vendor was started, so code waiting for the start-up to complete
        // is not held up.
        EXPECT_TRUE(Ravelin::InitializationComplete()) << "the start-up runs to its end";
        EXPECT_FALSE(Ravelin::IsRewardedReady("menu_unlock", false));
        // The show calls must be harmless also in the rows without a provider; the second that
        // follows lets anything they put off run.
        Ravelin::ShowRewarded("menu_unlock");
        Ravelin::ShowInterstitial("scene_load");
        Settle(1);
    }
}

TEST_F(RavelinStartupTest, AdCallsReachTheProviderUnlessAdsAreDisabled) {
    // No flags, but the helper adds the three vendor keys, so both SDKs can start.
    UseConfiguration(Plist({}));
    E().Prefs().SetInt("consent_status_PrivacyPolicy", 1);
    E().Prefs().SetInt("consent_status_Analytics", 1);
    Boot();
    EXPECT_FALSE(Ravelin::IsRewardedReady("menu_unlock", false)) << "no provider yet";
    Settle(1);
    ASSERT_NE(Provider(), nullptr);
    Provider()->videoAvailable = true;
    Provider()->interstitialReady = true;
    EXPECT_TRUE(Ravelin::IsRewardedReady("menu_unlock", false));
    EXPECT_TRUE(Ravelin::IsInterstitialReady("scene_load"));
    Ravelin::ShowInterstitial("scene_load");
    Ravelin::ShowRewarded("menu_unlock");
    Ravelin::ShowBanner();
    // The interstitial and the rewarded video are the two entries; the banner asked for over them
    // was not passed on.
    EXPECT_EQ(Provider()->shown.size(), 2u) << "no banner while a full-screen ad is up";
    // Both full-screen ads have to be ended, one event for each, or the next banner would be
    // dropped as well.
    Provider()->EndOfAdEvent.Raise();
    Provider()->VideoSuccessEvent.Raise();
    Ravelin::ShowBanner();  // a banner asked for over a full-screen ad was dropped
    // From here the interstitial and the banner no longer reach the provider, but the rewarded
    // video still does.
    Ravelin::DisableAds(false);
    Ravelin::ShowInterstitial("scene_load");
    Ravelin::ShowBanner();
    Ravelin::ShowRewarded("earn_skips");
    // A banner show clears what was left first; the banner steps aside for the next video.
    EXPECT_EQ(
        Provider()->shown,
        (std::vector<std::string>{"interstitial:scene_load", "rewarded:menu_unlock", "hide banner",
                                  "banner", "hide banner", "rewarded:earn_skips"}));
    EXPECT_FALSE(E().Prefs().HasKey(Ravelin::NoAdsKey)) << "for this run only";

    // The provider's events reach the public lists.
    int successes = 0, cancels = 0;
    // Added after the success raised earlier in this test, so only the one success and two cancels
    // below are counted.
    Ravelin::VideoSuccessEvent().Add([&] { ++successes; });
    Ravelin::VideoCancelEvent().Add([&] { ++cancels; });
    Provider()->VideoSuccessEvent.Raise();
    Provider()->VideoCanceledEvent.Raise();
    Provider()->VideoCanceledEvent.Raise();
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(cancels, 2);
}

}  // namespace

namespace {

TEST_F(RavelinStartupTest, AnAdNetworkThatNeverAnswersItsStartLeavesEveryAdUnavailable) {
    // Replaces the recording factory that the fixture's Configure() installed, so it has to come
    // after that and before Boot(). Provider() looks for the recording type, which is why this
    // test asks Ravelin for AdsProvider() instead.
    ravelin::Ravelin::SetAdsProviderFactory({});  // the IronSource provider on the stand-in
    UseConfiguration(Plist({}));
    E().Prefs().SetInt("consent_status_PrivacyPolicy", 1);
    E().Prefs().SetInt("consent_status_Analytics", 1);
    platform::Sandbox sandbox;
    // Far beyond the few seconds that are simulated here, so the answer cannot arrive during the
    // test.
    sandbox.adNetwork.initLatencySeconds = 1e9;
    D().Configure(sandbox);
    Boot();
    int failures = 0;
    Ravelin::VideoFailEvent().Add([&] { ++failures; });
    Settle(5);
    // The start-up does not wait for the ad network's own answer; it is complete once that network
    // has been asked to start.
    EXPECT_TRUE(Ravelin::InitializationComplete());
    ASSERT_NE(Ravelin::Instance()->AdsProvider(), nullptr);
    EXPECT_EQ(Recorded("ironsource", "init").size(), 1u);
    // Together with the line above: the start was requested once, and no answer came back.
    EXPECT_TRUE(Recorded("ironsource", "onInitializationComplete").empty());
    EXPECT_FALSE(StepTime("ad network ready").has_value());
    EXPECT_FALSE(Ravelin::IsRewardedReady("menu_unlock", false));
    EXPECT_FALSE(Ravelin::IsInterstitialReady("scene_load"));
    Ravelin::ShowRewarded("menu_unlock");
    Ravelin::ShowInterstitial("scene_load");
    Settle(1);
    // Only the rewarded call counts here; the interstitial that could not be shown does not raise
    // this event.
    EXPECT_EQ(failures, 1) << "a rewarded show without a video fails a frame later";
    // Neither show call may get as far as the ad network, which has not reported itself ready.
    EXPECT_TRUE(Recorded("ironsource", "showRewardedVideo").empty());
    EXPECT_TRUE(Recorded("ironsource", "showInterstitial").empty());
}

}  // namespace
