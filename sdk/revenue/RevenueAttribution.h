#pragma once
// What the impression tracker asks of the attribution SDK: its device id, milestone events
// without values, and per-impression ad revenue. Tests may replace it; the default talks to
// the device's attribution SDK.
#include <map>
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
    // One impression's revenue in US dollars.
    virtual void LogAdRevenue(std::string_view monetizationNetwork,
                              std::string_view mediationNetwork, double revenue,
                              const std::map<std::string, std::string>& additional) = 0;
};

// The device's attribution SDK (main thread).
[[nodiscard]] std::shared_ptr<IRevenueAttribution> MakeDeviceRevenueAttribution();

}  // namespace ravelin
