/*
 * Routes an attribution request to the provider component of the running engine if there is one,
 * and otherwise to the attribution object of the current device. The class keeps no state, so both
 * requests repeat the lookup.
 */
#include "sdk/revenue/RevenueAttribution.h"

#include "engine/core/Engine.h"
#include "platform/device/Device.h"
#include "sdk/Ravelin.h"
#include "sdk/analytics/AppsFlyerProvider.h"

namespace ravelin {

namespace {

class DeviceRevenueAttribution final : public IRevenueAttribution {
  public:
    std::string AppsFlyerId() override {
        if (AppsFlyerProvider* provider = Provider()) return provider->GetAppsFlyerId();
        return Sdk().GetAppsFlyerId();
    }
    void SendEvent(std::string_view eventName) override {
        if (AppsFlyerProvider* provider = Provider()) {
            provider->SendEvent(eventName);
            return;
        }
        Sdk().SendEvent(std::string(eventName));
    }

  private:
    // Ravelin's attribution component, when the SDK has made it.
    static AppsFlyerProvider* Provider() {
        // Looked up on each call, not cached: the provider may appear after this object was made.
        // Engine, Ravelin or provider may be null, and each case selects the device.
        engine::Engine* running = engine::Engine::Current();
        Ravelin* ravelin = running ? running->FindObjectOfType<Ravelin>(true) : nullptr;
        return ravelin ? ravelin->AppsFlyer() : nullptr;
    }
    static platform::AttributionSandbox& Sdk() { return platform::Device::Current().Attribution(); }
};

}  // namespace

std::shared_ptr<IRevenueAttribution> MakeDeviceRevenueAttribution() {
    return std::make_shared<DeviceRevenueAttribution>();
}

}  // namespace ravelin
