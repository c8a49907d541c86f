/*
 * Keeps what the crash reporter is told in memory for the getters and passes it to the vendor
 * record. The other recording calls write their entry first and lock afterwards, while
 * LogException needs the lock first because its entry contains the collection switch.
 */
#include "platform/vendors/CrashReportingSandbox.h"

namespace platform {

void CrashReportingSandbox::SetCustomKey(const std::string& key, nlohmann::json value) {
    record_.Append(Vendor, "setCustomKey", {{"key", key}, {"value", value}});
    std::lock_guard lock(mutex_);
    // A repeated key replaces its earlier value here, while the record has an entry for both
    // calls.
    keys_[key] = std::move(value);
}

void CrashReportingSandbox::LogMessage(const std::string& message) {
    record_.Append(Vendor, "logMessage", {{"message", message}});
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
}

void CrashReportingSandbox::LogException(const std::string& exception) {
    std::lock_guard lock(mutex_);
    // With collection off nothing would reach the server; the record says so.
    record_.Append(Vendor, "logException",
                   {{"exception", exception}, {"collected", collectionEnabled_}});
    // Kept whatever the switch says, so Exceptions also returns those recorded with "collected"
    // false.
    exceptions_.push_back(exception);
}

void CrashReportingSandbox::SetUserId(const std::string& id) {
    record_.Append(Vendor, "setUserId", {{"id", id}});
    std::lock_guard lock(mutex_);
    userId_ = id;
}

void CrashReportingSandbox::SetCollectionEnabled(bool enabled) {
    record_.Append(Vendor, "setCrashlyticsCollectionEnabled", {{"enabled", enabled}});
    std::lock_guard lock(mutex_);
    collectionEnabled_ = enabled;
}

bool CrashReportingSandbox::CollectionEnabled() const {
    std::lock_guard lock(mutex_);
    return collectionEnabled_;
}

std::map<std::string, nlohmann::json> CrashReportingSandbox::CustomKeys() const {
    std::lock_guard lock(mutex_);
    return keys_;
}

std::vector<std::string> CrashReportingSandbox::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> CrashReportingSandbox::Exceptions() const {
    std::lock_guard lock(mutex_);
    return exceptions_;
}

}  // namespace platform
