// Ravelin's parameters against the real remote configuration service on the simulated device:
// local values until the fetch has loaded, remote ones after, an empty remote value never wins.
#include <gtest/gtest.h>

#include "framework/services/Core.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"
#include "sdk/Ravelin.h"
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

}  // namespace
