#pragma once
// The game's ad rules on the simulated device: the framework's remote configuration service
// answering the values a test gives (over the shipped defaults), and a stand-in of the SDK face
// that records what the rules ask of Ravelin.
#include <map>
#include <memory>
#include <string>

#include "game/ads/AdManager.h"
#include "game/ads/RemoteConfigManager.h"
#include "game/ads/SDKManager.h"
#include "tests/game/FakeAdsSdk.h"
#include "tests/privacy/ServicesFixture.h"

namespace game_test {

class AdsFixture : public testing_support::ServicesFixture {
  protected:
    // A fresh engine and store with every consent answered (no popup holds game time), remote
    // configuration loaded with `remote` and ready.
    void StartWith(const std::map<std::string, std::string>& remote) {
        Restart();
        E().Prefs().DeleteAll();
        ConsentGiven();
        platform::Sandbox sandbox;
        sandbox.remoteConfig.values = remote;
        D().Configure(sandbox);
        sdk = FakeAdsSdk::Install();
        Start();
        Settle(1.0);
        zoofold::RemoteConfigManager::Init();
        ASSERT_TRUE(zoofold::RemoteConfigManager::IsRemoteConfigReady());
    }
    void ConsentGiven() {
        for (const char* type : {"PrivacyPolicy", "Analytics", "Profiling", "Over16YearsOld"})
            E().Prefs().SetInt(std::string("consent_status_") + type, 1);
    }
    // Requests an interstitial and tells whether it was shown.
    bool RequestInterstitial(const std::string& variant = "scene_load") {
        const auto before = sdk->Calls("interstitial:").size();
        zoofold::AdManager::ShowInterstitial(variant, false, nullptr);
        return sdk->Calls("interstitial:").size() > before;
    }

    std::shared_ptr<FakeAdsSdk> sdk;
};

}  // namespace game_test
