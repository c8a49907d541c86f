#pragma once
// What the impression tracker asks of the attribution SDK: its device id and milestone events
// without values. Tests may replace it; the default goes through Ravelin's AppsFlyerProvider,
// or straight to the device's attribution SDK while there is none.
#include <memory>
#include <string>
#include <string_view>

namespace ravelin {

class IRevenueAttribution {
  public:
    IRevenueAttribution() = default;
    IRevenueAttribution(const IRevenueAttribution&) = delete;
    IRevenueAttribution& operator=(const IRevenueAttribution&) = delete;
    virtual ~IRevenueAttribution() = default;

    [[nodiscard]] virtual std::string AppsFlyerId() = 0;
    virtual void SendEvent(std::string_view eventName) = 0;
};

// The running engine's attribution (main thread).
[[nodiscard]] std::shared_ptr<IRevenueAttribution> MakeDeviceRevenueAttribution();

}  // namespace ravelin
