/*
 * Turns crash reporting calls into static calls of one Java class, which Class() makes on first
 * use and a stop drops. On start the collection switch is tied to the Analytics consent through
 * FollowAnalyticsConsent().
 */
#include "analytics/AndroidFirebaseCrashlyticsService.h"

#include "analytics/AnalyticsConsent.h"

namespace tessary {

const platform::android::JavaClass& AndroidFirebaseCrashlyticsService::Class() {
    if (!class_) class_.emplace(JavaClassName);
    return *class_;
}

// The four overloads name the same Java method and differ only in the type of the value handed on.
void AndroidFirebaseCrashlyticsService::SetCustomKey(std::string_view key, std::string_view value) {
    Class().CallStatic("setCustomKey", key, value);
}

void AndroidFirebaseCrashlyticsService::SetCustomKey(std::string_view key, std::int32_t value) {
    Class().CallStatic("setCustomKey", key, value);
}

void AndroidFirebaseCrashlyticsService::SetCustomKey(std::string_view key, float value) {
    Class().CallStatic("setCustomKey", key, value);
}

void AndroidFirebaseCrashlyticsService::SetCustomKey(std::string_view key, bool value) {
    Class().CallStatic("setCustomKey", key, value);
}

void AndroidFirebaseCrashlyticsService::LogMessage(std::string_view message) {
    Class().CallStatic("logMessage", message);
}

void AndroidFirebaseCrashlyticsService::SetUserId(std::string_view identifier) {
    Class().CallStatic("setUserId", identifier);
}

void AndroidFirebaseCrashlyticsService::LogException(const std::exception& ex) {
    Class().CallStatic("logException", std::string_view(ex.what()));
}

void AndroidFirebaseCrashlyticsService::SetCrashlyticsCollectionEnabled(bool enabled) {
    Class().CallStatic("setCrashlyticsCollectionEnabled", enabled);
}

// With an answer already given, the collection switch is set before this returns; while the answer
// is Unknown, it is not touched.
void AndroidFirebaseCrashlyticsService::OnInitialize() {
    // Makes the class at start instead of at the first report; the cast discards the [[nodiscard]]
    // result.
    static_cast<void>(Class());
    // The service lives as long as the registry keeps it; the handler checks it still does.
    FollowAnalyticsConsent(std::weak_ptr<const void>(life_),
                           [this](bool granted) { SetCrashlyticsCollectionEnabled(granted); });
}

void AndroidFirebaseCrashlyticsService::OnDeinitialize() {
    class_.reset();
}

}  // namespace tessary
