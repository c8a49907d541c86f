#pragma once
// The advertising-identifier provider: the device's identifier and limit-ad-tracking flag,
// answered on the platform thread. Every query and answer goes to the vendor record.
#include <functional>
#include <mutex>
#include <string>

#include "platform/device/PlatformThread.h"
#include "platform/record/VendorRecord.h"
#include "platform/sandbox/Sandbox.h"

namespace platform {

class AdvertisingIdSandbox {
  public:
    static constexpr const char* Vendor = "google-advertising-id";
    static constexpr const char* UnavailableMessage = "Advertising identifier is not available";
    using Answer = std::function<void(bool limitAdTracking, std::string id, std::string error)>;

    AdvertisingIdSandbox(VendorRecord& record, PlatformThread& thread);

    // The device setting; the player may change it between two queries.
    void SetDevice(std::string id, bool limitAdTracking);
    void SetLimitAdTracking(bool limitAdTracking);
    // Delay of each answer, device time (the sandbox's device.advertisingIdLatencySeconds).
    void SetLatency(double seconds);
    void Fetch(Answer answer);

  private:
    VendorRecord& record_;
    PlatformThread& thread_;
    mutable std::mutex mutex_;
    std::string id_;
    bool limitAdTracking_ = false;
    double latencySeconds_ = DeviceSettings{}.advertisingIdLatencySeconds;
};

}  // namespace platform
