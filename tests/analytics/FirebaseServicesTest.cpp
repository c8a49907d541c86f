// The Firebase analytics, crash reporting and Facebook services on the simulated device: the
// bundle typing of event parameters, once-only events across restarts, and how each service
// follows the Analytics answer (once when it is known at start, every answer while it was not).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analytics/AndroidFirebase.h"
#include "analytics/IFirebaseCrashlyticsService.h"
#include "analytics/IFirebaseService.h"
#include "analytics/facebook/IFacebookService.h"
#include "platform/android/JavaBundle.h"
#include "privacy/consent/IConsentService.h"
#include "tests/privacy/ServicesFixture.h"

namespace {

using namespace tessary;
using CT = ConsentType;
using CS = ConsentStatus;
namespace android = platform::android;

class FirebaseServicesTest : public testing_support::ServicesFixture {
  protected:
    IFirebaseService& Firebase() { return *Core::GetService<IFirebaseService>(); }
    // Answers the Analytics question as a view would: stored, announced.
    void AnswerAnalytics(CS status) {
        auto* consent = Core::GetService<IConsentService>();
        // Stored before it is announced, so that a listener which reads the status back finds the
        // new answer; Settle then gives the services time to react.
        consent->SetConsentStatus(CT::Analytics, status);
        consent->ConsentStatusChanged().Raise(CT::Analytics, status);
        Settle(0.1);
    }
    // One entry per recorded call, in call order, so a comparison checks both how often the switch
    // was set and to what.
    std::vector<bool> Switches(std::string_view vendor, std::string_view call) {
        std::vector<bool> out;
        for (const auto& e : Recorded(vendor, call)) out.push_back(e.arguments["enabled"] == true);
        return out;
    }
};

TEST_F(FirebaseServicesTest, BundleTakesSupportedValuesInOrderAndSkipsTheRest) {
    Start();
    // Twelve values go in and seven come out: the unsigned, 16-bit and char ones (e, i, j, k, l)
    // are dropped, while the null h is kept as an entry of its own. The integer kinds stay apart:
    // a must arrive as Int, f as Long.
    const EventParameters parameters{{"a", std::int32_t{1}},
                                     {"b", 2.5},
                                     {"c", std::string("x")},
                                     {"d", true},
                                     {"e", std::uint32_t{7}},
                                     {"f", std::int64_t{1} << 40},
                                     {"g", 1.5f},
                                     {"h", nullptr},
                                     {"i", std::int16_t{3}},
                                     {"j", 'c'},
                                     {"k", std::uint64_t{9}},
                                     {"l", std::uint8_t{1}}};
    const android::JavaObject bundle = AndroidFirebase::MakeBundle(parameters);
    const auto* entries = bundle.As<android::JavaBundle>();
    ASSERT_NE(entries, nullptr);
    struct Expected {
        const char* key;
        android::JavaKind kind;
    };
    const Expected expected[] = {
        {"a", android::JavaKind::Int},    {"b", android::JavaKind::Double},
        {"c", android::JavaKind::String}, {"d", android::JavaKind::Boolean},
        {"f", android::JavaKind::Long},   {"g", android::JavaKind::Float},
        {"h", android::JavaKind::Null}};
    // Asserted, not just expected: the loop indexes the entries by the expected count and would
    // run past the end of a shorter bundle.
    ASSERT_EQ(entries->Entries().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(entries->Entries()[i].first, expected[i].key);
        EXPECT_EQ(entries->Entries()[i].second.Kind(), expected[i].kind) << expected[i].key;
    }

    // Sent as an event, the record shows the same parameters.
    Firebase().LogEvent("typed", parameters);
    Settle(0.1);
    const auto logged = Recorded("firebase-analytics", "logEvent");
    ASSERT_FALSE(logged.empty());
    // The last record is taken because the start may have logged events of its own.
    const auto& recorded = logged.back().arguments["parameters"];
    EXPECT_EQ(recorded["a"], 1);
    EXPECT_EQ(recorded["c"], "x");
    EXPECT_FALSE(recorded.contains("e"));
}

TEST_F(FirebaseServicesTest, OnceOnlyEventIsLoggedOncePerInstallation) {
    Start();
    Firebase().LogEventOnce("no_tablet");
    Firebase().LogEventOnce("no_tablet");
    Settle(0.1);
    // The mark that the event was sent lives in the preferences, under a key that contains the
    // event name.
    EXPECT_EQ(E().Prefs().GetInt("event_no_tablet_tracked"), 1);
    auto count = [&] {
        int n = 0;
        // Filtered by name, so other events logged in the run do not disturb the count.
        for (const auto& e : Recorded("firebase-analytics", "logEvent"))
            if (e.arguments["name"] == "no_tablet") ++n;
        return n;
    };
    EXPECT_EQ(count(), 1);
    // The preferences outlive the restart while the recorded calls start afresh, so a count of 0
    // means that the third call sent nothing.
    Restart();
    Start();
    Firebase().LogEventOnce("no_tablet");
    Settle(0.1);
    EXPECT_EQ(count(), 0);  // the record of this run
}

TEST_F(FirebaseServicesTest, UnknownAtStartFollowsEveryLaterAnswer) {
    Start();
    Settle(0.5);
    // With no stored answer nothing is sent at all, not even a denial.
    EXPECT_TRUE(Recorded("firebase-analytics", "setConsent").empty());
    AnswerAnalytics(CS::Denied);
    EXPECT_EQ(D().Analytics().Consent(), false);
    EXPECT_FALSE(D().Crashlytics().CollectionEnabled());
    AnswerAnalytics(CS::Granted);
    EXPECT_EQ(D().Analytics().Consent(), true);
    EXPECT_TRUE(D().Crashlytics().CollectionEnabled());
    // Two entries for two answers: the start itself did not touch the switch while the answer was
    // unknown.
    EXPECT_EQ(Switches("facebook", "setAutoLogAppEventsEnabled"), (std::vector<bool>{false, true}));
}

TEST_F(FirebaseServicesTest, KnownAtStartIsAppliedOnceWhileFacebookFollowsChanges) {
    // Written before Start(), so the services find the Analytics answer at start; 1 reads as
    // granted, as the first check below shows.
    E().Prefs().SetInt("consent_status_PrivacyPolicy", 1);
    E().Prefs().SetInt("consent_status_Analytics", 1);
    Start();
    Settle(0.5);
    EXPECT_EQ(D().Analytics().Consent(), true);
    AnswerAnalytics(CS::Denied);
    // Firebase keeps collecting until the next run; Facebook switches off at once.
    EXPECT_EQ(D().Analytics().Consent(), true);
    EXPECT_TRUE(D().Crashlytics().CollectionEnabled());
    EXPECT_EQ(Switches("facebook", "setAutoLogAppEventsEnabled"), (std::vector<bool>{true, false}));
    // The later denial flips the logging switch but does not send the data processing options a
    // second time.
    EXPECT_EQ(Recorded("facebook", "setDataProcessingOptions").size(), 1u);
}

TEST_F(FirebaseServicesTest, CrashReportingForwardsKeysMessagesAndExceptions) {
    Start();
    auto& crash = *Core::GetService<IFirebaseCrashlyticsService>();
    crash.SetCustomKey("sdk_version", "1.2.3");
    crash.SetCustomKey("level", std::int32_t{4});
    crash.SetCustomKey("ratio", 0.5f);
    crash.SetCustomKey("tablet", false);
    crash.LogMessage("hello");
    crash.LogException(std::runtime_error("broken"));
    const auto keys = D().Crashlytics().CustomKeys();
    EXPECT_EQ(keys.at("sdk_version"), "1.2.3");
    EXPECT_EQ(keys.at("level"), 4);
    EXPECT_EQ(keys.at("tablet"), false);
    // The whole lists are compared, so a message or exception recorded by the start itself would
    // fail the test. An exception is recorded by its what() text.
    EXPECT_EQ(D().Crashlytics().Messages(), std::vector<std::string>{"hello"});
    EXPECT_EQ(D().Crashlytics().Exceptions(), std::vector<std::string>{"broken"});
}

TEST_F(FirebaseServicesTest, FacebookStartsOnlyWhenAskedWithoutAutomaticStart) {
    // The configuration is edited before Start(), so that the services already see the automatic
    // start switched off.
    EditConfig([](nlohmann::json& doc) { doc["facebook"]["initializeAutomatically"] = false; });
    Start();
    auto& facebook = *Core::GetService<IFacebookService>();
    int ready = 0;
    // The listener is added before the wait, so an unasked start during it would be counted.
    facebook.SdkInitialized().Add([&] { ++ready; });
    Settle(0.5);
    EXPECT_FALSE(facebook.IsSdkInitialized());
    EXPECT_EQ(ready, 0);
    facebook.InitializeSdk();
    Settle(0.5);
    EXPECT_TRUE(facebook.IsSdkInitialized());
    EXPECT_EQ(ready, 1);
    facebook.LogPurchase(1.99f, "EUR");
    EXPECT_EQ(Recorded("facebook", "logPurchase").size(), 1u);
}

TEST_F(FirebaseServicesTest, AppInstanceIdArrivesOnTheMainThread) {
    Start();
    Settle(0.5);
    // Asserted before the dereference below; the id may not be there at once, which is why the
    // test settles first.
    ASSERT_TRUE(Firebase().AppInstanceId().has_value());
    EXPECT_EQ(*Firebase().AppInstanceId(), D().Analytics().AppInstanceId());
}

}  // namespace
