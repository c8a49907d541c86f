// The shipped consent set-up on the simulated device, started by the registry: the popup on a
// fresh install, held analytics until acceptance, the four stored answers, the advertising
// identifier from the device setting, no second ask after a restart, and platform answers that
// reach state only on the main thread (and not at all after the services stopped).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "analytics/IFirebaseService.h"
#include "framework/threading/ThreadUtility.h"
#include "privacy/adid/IAdvertisingIdService.h"
#include "privacy/consent/IConsentService.h"
#include "privacy/popup/PrivacyPolicyView.h"
#include "tests/privacy/ServicesFixture.h"

namespace {

using namespace tessary;
using CT = ConsentType;
using CS = ConsentStatus;

class PrivacyFlowTest : public testing_support::ServicesFixture {
  protected:
    IConsentService& Consent() { return *Core::GetService<IConsentService>(); }
    std::vector<std::string> Fates(std::string_view event) {
        std::vector<std::string> out;
        for (const auto& e : Recorded("firebase-analytics", "logEvent"))
            if (e.arguments.value("name", "") == event) out.push_back(e.fate);
        return out;
    }
};

TEST_F(PrivacyFlowTest, FreshInstallAsksHoldsEventsAndStoresTheFourAnswersOnAccept) {
    Start();
    Settle(1.0);
    ASSERT_TRUE(Core::IsInitialized());
    ASSERT_TRUE(D().Popup().IsShowing());
    const auto shown = Recorded("privacy-popup", "ShowTosAndPrivacyPolicyPopup");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].arguments["ppUrl"], "https://zoofold.example/legal/privacy?layout=mobile");
    EXPECT_EQ(shown[0].arguments["tosUrl"], "https://zoofold.example/legal/terms?layout=mobile");
    for (CT type : {CT::PrivacyPolicy, CT::Analytics, CT::Profiling, CT::Over16YearsOld})
        EXPECT_EQ(Consent().GetConsentStatus(type), CS::Unknown);
    // The device allows tracking: the advertising identifier answer comes from it.
    EXPECT_EQ(Consent().GetConsentStatus(CT::AdvertisingIdentifier), CS::Granted);

    Core::GetService<IFirebaseService>()->LogEvent("before_accept");
    Settle(0.5);
    EXPECT_EQ(Fates("before_accept"), std::vector<std::string>{"held"});

    D().Popup().Accept();
    Settle(0.5);
    EXPECT_FALSE(D().Popup().IsShowing());
    for (const char* key : {"consent_status_PrivacyPolicy", "consent_status_Analytics",
                            "consent_status_Profiling", "consent_status_Over16YearsOld"})
        EXPECT_EQ(E().Prefs().GetInt(key, -1), 1) << key;
    EXPECT_FALSE(E().Prefs().HasKey("consent_status_AdvertisingIdentifier"));
    EXPECT_EQ(Fates("before_accept"), (std::vector<std::string>{"held", "delivered"}));
    EXPECT_EQ(D().Analytics().Consent(), true);
    EXPECT_TRUE(D().Crashlytics().CollectionEnabled());
    // The receiver object went with the popup.
    Frames(1);
    EXPECT_EQ(E().FindObject(PrivacyPolicyView::ProxyObjectName, true), nullptr);

    // A restart does not ask again, and Analytics applies at once.
    Restart();
    Start();
    Settle(1.0);
    EXPECT_FALSE(D().Popup().IsShowing());
    EXPECT_TRUE(Recorded("privacy-popup", "ShowTosAndPrivacyPolicyPopup").empty());
    EXPECT_EQ(D().Analytics().Consent(), true);
}

TEST_F(PrivacyFlowTest, StoredDenialDropsEventsAndTurnsCrashCollectionOff) {
    E().Prefs().SetInt("consent_status_PrivacyPolicy", 1);
    E().Prefs().SetInt("consent_status_Analytics", 2);
    Start();
    Settle(1.0);
    EXPECT_FALSE(D().Popup().IsShowing());
    EXPECT_EQ(D().Analytics().Consent(), false);
    EXPECT_FALSE(D().Crashlytics().CollectionEnabled());
    Core::GetService<IFirebaseService>()->LogEvent("denied_event");
    Settle(0.2);
    EXPECT_EQ(Fates("denied_event"), std::vector<std::string>{"dropped"});
}

TEST_F(PrivacyFlowTest, LimitAdTrackingReadsDeniedAndTheAnswerIsNeverStored) {
    platform::Sandbox sandbox;
    sandbox.device.limitAdTracking = true;
    D().Configure(sandbox);
    Start();
    std::vector<ConsentState> changes;
    Consent().ConsentStatusChanged().Add(
        [&](CT type, CS status) { changes.emplace_back(type, status); });
    Settle(1.0);
    // The device's answer is announced once, as the advertising-identifier consent.
    EXPECT_EQ(changes,
              std::vector<ConsentState>{ConsentState(CT::AdvertisingIdentifier, CS::Denied)});
    EXPECT_EQ(Consent().GetConsentStatus(CT::AdvertisingIdentifier), CS::Denied);
    EXPECT_EQ(Core::GetService<IAdvertisingIdService>()->GetCachedConsentStatus(), CS::Denied);
    EXPECT_FALSE(E().Prefs().HasKey("consent_status_AdvertisingIdentifier"));
    const auto tracking = Recorded("facebook", "setAdvertiserTrackingEnabled");
    ASSERT_FALSE(tracking.empty());
    EXPECT_EQ(tracking.back().arguments["enabled"], false);
}

TEST_F(PrivacyFlowTest, DeviceLanguageChoosesThePopupAddresses) {
    platform::Sandbox sandbox;
    sandbox.device.language = "de";
    sandbox.device.region = "AT";
    D().Configure(sandbox);
    Start();
    Settle(1.0);
    const auto shown = Recorded("privacy-popup", "ShowTosAndPrivacyPolicyPopup");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].arguments["ppUrl"],
              "https://zoofold.example/de/legal/privacy?layout=mobile");
    EXPECT_EQ(shown[0].arguments["tosUrl"], "https://zoofold.example/de/legal/terms?layout=mobile");
}

TEST_F(PrivacyFlowTest, PlatformAnswersReachTheServicesOnlyOnTheMainThread) {
    std::atomic<int> offMain{0}, calls{0};
    auto check = [&] {
        ++calls;
        if (!ThreadUtility::IsMainThread()) ++offMain;
    };
    Core::WillInitialize().Add([&] {
        // Subscribed before any service starts: every notification the services raise.
        Core::InitializationSucceeded().Add(check);
    });
    Start();
    Consent().ConsentStatusChanged().Add([&](CT, CS) { check(); });
    Core::GetService<IAdvertisingIdService>()->ConsentStatusChanged().Add([&](CS) { check(); });
    // A second query answered by the platform thread.
    Forget(Core::GetService<IAdvertisingIdService>()->GetAdvertisingIdInfoAsync(),
           [&](const auto&) { check(); });
    Settle(1.0);
    D().Popup().Accept();
    Settle(0.5);
    EXPECT_GE(calls.load(), 5);
    EXPECT_EQ(offMain.load(), 0);
}

TEST_F(PrivacyFlowTest, AcceptAfterTheServicesStoppedChangesNothingAndCrashesNothing) {
    Start();
    Settle(1.0);
    ASSERT_TRUE(D().Popup().IsShowing());
    Core::Deinitialize();
    D().Popup().Accept();
    Settle(0.5);
    EXPECT_FALSE(E().Prefs().HasKey("consent_status_PrivacyPolicy"));
    EXPECT_FALSE(E().Prefs().HasKey("consent_status_Analytics"));
}

TEST_F(PrivacyFlowTest, AdvertisingIdAnswerAfterTheServicesStoppedIsDropped) {
    Start();
    auto* advertisingId = Core::GetService<IAdvertisingIdService>();
    int announced = 0;
    advertisingId->ConsentStatusChanged().Add([&](CS) { ++announced; });
    // The query is under way on the platform thread; the registry stops before it answers.
    Core::Deinitialize();
    Settle(1.0);
    // The frame host no longer pumps the main-thread queue: run what the platform queued.
    ThreadUtility::InvokeAwaitingCallbacks();
    ASSERT_FALSE(Recorded("google-advertising-id", "advertisingIdInfo").empty());
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(advertisingId->GetCachedConsentStatus(), CS::Unknown);
}

TEST_F(PrivacyFlowTest, ASecondShowOfAnOpenViewIsRefused) {
    Start();
    Settle(0.5);
    PrivacyPolicyView view;
    const Task<ConsentViewResult> first = view.Show({ConsentState(CT::PrivacyPolicy, CS::Unknown)});
    const Task<ConsentViewResult> second =
        view.Show({ConsentState(CT::PrivacyPolicy, CS::Unknown)});
    ASSERT_TRUE(second.IsCompleted());
    EXPECT_EQ(second.Result().Error(), "Can't show multiple consent screens at once");
    EXPECT_FALSE(first.IsCompleted());
    D().Popup().Accept();
    Settle(0.5);
    ASSERT_TRUE(first.IsCompleted());
    EXPECT_EQ(*first.Result().ConsentsStates(),
              std::vector<ConsentState>{ConsentState(CT::PrivacyPolicy, CS::Granted)});
}

// The receiver goes with its popup; a later show makes a new one under the same kept parent,
// and its answer arrives.
TEST_F(PrivacyFlowTest, AViewShownAgainAfterItsReceiverWentGetsANewOneUnderTheSameParent) {
    Start();
    Settle(0.5);
    engine::GameObject* parent = E().FindObject(PrivacyPolicyView::ProxyParentName, true);
    ASSERT_NE(parent, nullptr);
    D().Popup().Accept();
    Settle(0.5);
    Frames(1);
    ASSERT_EQ(E().FindObject(PrivacyPolicyView::ProxyObjectName, true), nullptr);

    PrivacyPolicyView view;
    const Task<ConsentViewResult> again = view.Show({ConsentState(CT::Profiling, CS::Unknown)});
    engine::GameObject* receiver = E().FindObject(PrivacyPolicyView::ProxyObjectName, true);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->Parent(), parent);
    Settle(0.2);
    ASSERT_TRUE(D().Popup().IsShowing());
    D().Popup().Accept();
    Settle(0.5);
    ASSERT_TRUE(again.IsCompleted());
    EXPECT_EQ(*again.Result().ConsentsStates(),
              std::vector<ConsentState>{ConsentState(CT::Profiling, CS::Granted)});
}

}  // namespace
