#pragma once
// The analytics back end: events, user properties and the user id, under consent mode. Events
// received while consent is unset are held; setting consent true delivers them, false drops
// them; later events are delivered or dropped at once. Every call and every event's fate goes
// to the vendor record.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/record/VendorRecord.h"

namespace platform {

class AnalyticsSandbox {
  public:
    static constexpr const char* Vendor = "firebase-analytics";

    struct Event {
        std::string name;
        nlohmann::json parameters;  // an object
    };

    AnalyticsSandbox(VendorRecord& record, std::string appInstanceId);

    void LogEvent(std::string name, nlohmann::json parameters);
    void SetConsent(bool granted);
    void SetUserId(const std::string& id);
    void SetUserProperty(const std::string& name, const std::string& value);

    [[nodiscard]] std::optional<bool> Consent() const;
    // The latest delivered events (at most KeptEvents), oldest first.
    [[nodiscard]] std::vector<Event> Delivered() const;
    [[nodiscard]] std::size_t DeliveredCount() const;
    static constexpr std::size_t KeptEvents = 256;
    [[nodiscard]] std::vector<Event> Held() const;
    [[nodiscard]] std::size_t DroppedCount() const;
    [[nodiscard]] const std::string& AppInstanceId() const noexcept { return appInstanceId_; }

  private:
    void RecordEvent(const Event& event, EventFate fate);
    void Keep(Event event);
    VendorRecord& record_;
    const std::string appInstanceId_;
    mutable std::mutex mutex_;
    std::optional<bool> consent_;
    std::vector<Event> held_;
    std::deque<Event> delivered_;
    std::size_t deliveredCount_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace platform
