#include "sdk/revenue/RevenueAttribution.h"

#include "platform/device/Device.h"

namespace ravelin {

namespace {

class DeviceRevenueAttribution final : public IRevenueAttribution {
  public:
    std::string AppsFlyerId() override { return Sdk().AppsFlyerId(); }
    void SendEvent(std::string_view eventName) override {
        Sdk().SendEvent(std::string(eventName), {});
    }
    void LogAdRevenue(std::string_view monetizationNetwork, std::string_view mediationNetwork,
                      double revenue,
                      const std::map<std::string, std::string>& additional) override {
        Sdk().LogAdRevenue(std::string(monetizationNetwork), std::string(mediationNetwork), "USD",
                           revenue, additional);
    }

  private:
    static platform::AttributionSandbox& Sdk() { return platform::Device::Current().Attribution(); }
};

}  // namespace

std::shared_ptr<IRevenueAttribution> MakeDeviceRevenueAttribution() {
    return std::make_shared<DeviceRevenueAttribution>();
}

}  // namespace ravelin
