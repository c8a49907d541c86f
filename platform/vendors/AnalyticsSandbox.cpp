/*
 * Routes events by a three-state consent and keeps what became of them. LogEvent settles an event
 * at once or parks it in held_; SetConsent later empties held_ in arrival order, giving each
 * parked event a second record entry with its final fate. mutex_ stays locked while events are
 * recorded, so their entries follow the order of the state changes.
 */
#include "platform/vendors/AnalyticsSandbox.h"

namespace platform {

AnalyticsSandbox::AnalyticsSandbox(VendorRecord& record, std::string appInstanceId)
    : record_(record), appInstanceId_(std::move(appInstanceId)) {}

void AnalyticsSandbox::RecordEvent(const Event& event, EventFate fate) {
    std::string args = "{\"name\":";
    VendorRecord::AppendQuoted(args, event.name);
    args += ",\"parameters\":";
    // The replace handler turns invalid UTF-8 into U+FFFD; the default strict handler would throw.
    args += event.parameters.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    args += '}';
    record_.AppendSerialized(Vendor, "logEvent", args, fate);
}

// The caller holds mutex_. The count goes on after the list is full: after 300 deliveries it is
// 300, while delivered_ holds the latest 256.
void AnalyticsSandbox::Keep(Event event) {
    ++deliveredCount_;
    delivered_.push_back(std::move(event));
    if (delivered_.size() > KeptEvents) delivered_.erase(delivered_.begin());
}

void AnalyticsSandbox::LogEvent(std::string name, nlohmann::json parameters) {
    if (!parameters.is_object()) parameters = nlohmann::json::object();
    Event event{std::move(name), std::move(parameters)};
    std::lock_guard lock(mutex_);
    if (!consent_) {
        // Recorded before the move, which leaves the event's contents unspecified.
        RecordEvent(event, EventFate::Held);
        held_.push_back(std::move(event));
    } else if (*consent_) {
        RecordEvent(event, EventFate::Delivered);
        Keep(std::move(event));
    } else {
        RecordEvent(event, EventFate::Dropped);
        ++dropped_;
    }
}

void AnalyticsSandbox::SetConsent(bool granted) {
    std::lock_guard lock(mutex_);
    record_.Append(Vendor, "setConsent", {{"granted", granted}});
    consent_ = granted;
    // Consent never returns to unset, so held_ can only have events at the first call.
    for (auto& event : held_) {
        RecordEvent(event, granted ? EventFate::Delivered : EventFate::Dropped);
        if (granted)
            Keep(std::move(event));
        else
            ++dropped_;
    }
    held_.clear();
}

void AnalyticsSandbox::SetUserId(const std::string& id) {
    record_.Append(Vendor, "setUserId", {{"id", id}});
}

void AnalyticsSandbox::SetUserProperty(const std::string& name, const std::string& value) {
    record_.Append(Vendor, "setUserProperty", {{"name", name}, {"value", value}});
}

std::optional<bool> AnalyticsSandbox::Consent() const {
    std::lock_guard lock(mutex_);
    return consent_;
}

std::vector<AnalyticsSandbox::Event> AnalyticsSandbox::Delivered() const {
    std::lock_guard lock(mutex_);
    return {delivered_.begin(), delivered_.end()};
}

std::size_t AnalyticsSandbox::DeliveredCount() const {
    std::lock_guard lock(mutex_);
    return deliveredCount_;
}

std::vector<AnalyticsSandbox::Event> AnalyticsSandbox::Held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::size_t AnalyticsSandbox::DroppedCount() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace platform
