// Ravelin's parameters against the real remote configuration service on the simulated device:
// local values until the fetch has loaded, remote ones after, an empty remote value never wins;
// the ad mechanisms' house-ad settings follow the fetch also when the SDK started before the
// framework's services existed, as the game starts it.
#include <gtest/gtest.h>

#include "framework/services/Core.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"
#include "sdk/Ravelin.h"
#include "sdk/mechanisms/InterstitialMechanism.h"
#include "sdk/mechanisms/RewardedMechanism.h"
#include "tests/privacy/ServicesFixture.h"

namespace {

using ravelin::Ravelin;

using RavelinRemoteTest = testing_support::ServicesFixture;

TEST_F(RavelinRemoteTest, LocalUntilTheFetchLoadsThenRemoteUnlessEmpty) {
    platform::Sandbox sandbox;
    sandbox.remoteConfig.values["BannerRefreshTime"] = "45";
    sandbox.remoteConfig.values["ZelkaBannerInterval"] = "";
    D().Configure(sandbox);
    Start();
    ASSERT_NE(Ravelin::Instance(), nullptr);
    auto* remote = tessary::Core::GetService<tessary::IFirebaseRemoteConfigService>();
    ASSERT_NE(remote, nullptr);
    ASSERT_FALSE(remote->IsRemoteConfigLoaded());
    EXPECT_EQ(Ravelin::GetRemoteParameter("BannerRefreshTime"), "");
    EXPECT_EQ(Ravelin::GetParameter("BannerRefreshTime"), "30");

    Settle(1.0);
    ASSERT_TRUE(remote->IsRemoteConfigLoaded());
    EXPECT_EQ(Ravelin::GetRemoteParameter("BannerRefreshTime"), "45");
    EXPECT_EQ(Ravelin::GetParameter("BannerRefreshTime"), "45");
    EXPECT_EQ(Ravelin::GetLocalParameter("BannerRefreshTime"), "30");
    EXPECT_EQ(Ravelin::GetRemoteParameter("ZelkaBannerInterval"), "");
    EXPECT_EQ(Ravelin::GetParameter("ZelkaBannerInterval"), "0");
}

TEST_F(RavelinRemoteTest, MechanismsMadeBeforeTheServicesFollowTheRemoteHouseAdSettings) {
    platform::Sandbox sandbox;
    sandbox.remoteConfig.values["ZelkaInterstitialInterval"] = "2";
    sandbox.remoteConfig.values["ZelkaInterstitialMaxNumber"] = "3";
    sandbox.remoteConfig.values["ZelkaRewardedInterval"] = "4";
    sandbox.remoteConfig.values["ZelkaRewardedMaxNumber"] = "5";
    D().Configure(sandbox);
    // The game's first screen starts the SDK while it is built, before the registry has
    // started the services.
    bool servicesBefore = true;
    E().RegisterScreen("SdkFirst", [&servicesBefore](engine::Engine& e) {
        e.CreateObject("Screen Object");
        servicesBefore =
            tessary::Core::GetService<tessary::IFirebaseRemoteConfigService>() != nullptr;
        Ravelin::StartRavelin();
    });
    ASSERT_TRUE(E().LoadScreen("SdkFirst"));
    ASSERT_FALSE(servicesBefore);
    auto* interstitials = E().FindObjectOfType<ravelin::InterstitialMechanism>(true);
    auto* rewarded = E().FindObjectOfType<ravelin::RewardedMechanism>(true);
    ASSERT_TRUE(interstitials && rewarded);

    Settle(1.0);
    ASSERT_TRUE(
        tessary::Core::GetService<tessary::IFirebaseRemoteConfigService>()->IsRemoteConfigLoaded());
    EXPECT_EQ(interstitials->CpInterstitialInterval(), 2);
    EXPECT_EQ(interstitials->CpInterstitialMaxNumber(), 3);
    EXPECT_EQ(rewarded->CpRewardedInterval(), 4);
    EXPECT_EQ(rewarded->CpRewardedMaxNumber(), 5);
}

}  // namespace
