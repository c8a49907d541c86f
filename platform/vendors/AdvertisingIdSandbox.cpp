/*
 * Answers queries for the advertising identifier after a settable delay. Fetch reads only the
 * delay when called; the identifier and flag are read when the posted task runs, so a SetDevice
 * made in between shows in the answer.
 */
#include "platform/vendors/AdvertisingIdSandbox.h"

namespace platform {

AdvertisingIdSandbox::AdvertisingIdSandbox(VendorRecord& record, PlatformThread& thread)
    : record_(record), thread_(thread) {}

void AdvertisingIdSandbox::SetDevice(std::string id, bool limitAdTracking) {
    std::lock_guard lock(mutex_);
    id_ = std::move(id);
    limitAdTracking_ = limitAdTracking;
}

void AdvertisingIdSandbox::SetLimitAdTracking(bool limitAdTracking) {
    std::lock_guard lock(mutex_);
    limitAdTracking_ = limitAdTracking;
}

void AdvertisingIdSandbox::SetLatency(double seconds) {
    std::lock_guard lock(mutex_);
    latencySeconds_ = seconds;
}

void AdvertisingIdSandbox::Fetch(Answer answer) {
    record_.Append(Vendor, "fetchAdvertisingIdInfo", nlohmann::json::object());
    double latency = 0;
    {
        std::lock_guard guard(mutex_);
        latency = latencySeconds_;
    }
    thread_.PostAfter(latency, [this, answer = std::move(answer)] {
        std::unique_lock lock(mutex_);
        const std::string id = id_;
        const bool limited = limitAdTracking_;
        // Released before recording and answering, so a callback that calls SetDevice or Fetch
        // again does not deadlock on the non-recursive mutex.
        lock.unlock();
        const std::string error = id.empty() ? UnavailableMessage : "";
        record_.Append(Vendor, "advertisingIdInfo",
                       {{"id", id}, {"limitAdTracking", limited}, {"error", error}});
        if (answer) answer(limited, id, error);
    });
}

}  // namespace platform
