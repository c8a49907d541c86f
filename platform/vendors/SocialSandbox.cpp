/*
 * Answers social SDK calls from local state, recording them and posting callbacks to the platform
 * thread. Init passes through initializing_ to initialized_ when its task runs. The log-in and
 * request methods hand a ready Result to AnswerLater, which uses the same delay as Init; none of
 * them requires Init first. Callbacks run with mutex_ free, so they may call back into this
 * object.
 */
#include "platform/vendors/SocialSandbox.h"

namespace platform {

SocialSandbox::SocialSandbox(VendorRecord& record, PlatformThread& thread)
    : record_(record), thread_(thread) {}

void SocialSandbox::SetServer(SocialSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

void SocialSandbox::Init(InitOptions options, std::function<void(bool)> onHideView,
                         std::function<void()> onInitComplete) {
    // Recorded ahead of the guard below, so a repeated Init leaves an entry too. The client token
    // appears only as set or not.
    record_.Append(Vendor, "init",
                   {{"appId", options.appId},
                    {"clientTokenSet", !options.clientToken.empty()},
                    {"cookie", options.cookie},
                    {"logging", options.logging},
                    {"status", options.status},
                    {"xfbml", options.xfbml},
                    {"frictionlessRequests", options.frictionlessRequests},
                    {"javascriptSdkLocale", options.javascriptSdkLocale}});
    double latency = 0;
    {
        std::lock_guard lock(mutex_);
        // A second call during or after initialisation ends here, and its two callbacks are
        // discarded without being run or kept.
        if (initialized_ || initializing_) return;
        initializing_ = true;
        onHideView_ = std::move(onHideView);
        latency = settings_.initLatencySeconds;
    }
    thread_.PostAfter(latency, [this, done = std::move(onInitComplete)] {
        {
            // The flags change before the callback, so IsInitialized is true inside it; the inner
            // block frees the mutex that IsInitialized locks.
            std::lock_guard lock(mutex_);
            initialized_ = true;
            initializing_ = false;
        }
        record_.Append(Vendor, "initComplete", nlohmann::json::object());
        if (done) done();
    });
}

bool SocialSandbox::IsInitialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

bool SocialSandbox::IsLoggedIn() const {
    std::lock_guard lock(mutex_);
    return loggedIn_;
}

void SocialSandbox::ActivateApp() {
    record_.Append(Vendor, "activateApp", nlohmann::json::object());
}

void SocialSandbox::LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                                nlohmann::json parameters) {
    // Null, arrays and plain values become an empty object, so the recorded parameters are always
    // an object.
    if (!parameters.is_object()) parameters = nlohmann::json::object();
    nlohmann::json args = {{"name", name}, {"parameters", std::move(parameters)}};
    // The key is present in each entry: an absent value is written as null, while 0 stays 0
    // because the test is for presence, not value.
    args["valueToSum"] = valueToSum ? nlohmann::json(*valueToSum) : nlohmann::json(nullptr);
    record_.Append(Vendor, "logAppEvent", args);
}

void SocialSandbox::LogPurchase(double value, const std::string& currency,
                                nlohmann::json parameters) {
    if (!parameters.is_object()) parameters = nlohmann::json::object();
    record_.Append(
        Vendor, "logPurchase",
        {{"value", value}, {"currency", currency}, {"parameters", std::move(parameters)}});
}

void SocialSandbox::SetAutoLogAppEventsEnabled(bool enabled) {
    record_.Append(Vendor, "setAutoLogAppEventsEnabled", {{"enabled", enabled}});
    std::lock_guard lock(mutex_);
    // The first assignment gives the optional a value, so AutoLogAppEvents can tell "switched off"
    // from "never set".
    autoLog_ = enabled;
}

void SocialSandbox::SetAdvertiserTrackingEnabled(bool enabled) {
    record_.Append(Vendor, "setAdvertiserTrackingEnabled", {{"enabled", enabled}});
    std::lock_guard lock(mutex_);
    advertiserTracking_ = enabled;
}

void SocialSandbox::SetDataProcessingOptions(std::vector<std::string> options) {
    record_.Append(Vendor, "setDataProcessingOptions", {{"options", options}});
    std::lock_guard lock(mutex_);
    // An empty list still counts as set, unlike the empty optional before the first call. The move
    // comes last because the entry above needs the options.
    dataProcessing_ = std::move(options);
}

// Must be called with mutex_ unlocked, since it locks it to read the delay. The task owns the
// callback and result and does not capture this, so the answer itself needs nothing from the
// object.
void SocialSandbox::AnswerLater(ResultCallback done, Result result) {
    double latency = 0;
    {
        std::lock_guard guard(mutex_);
        latency = settings_.initLatencySeconds;
    }
    thread_.PostAfter(latency, [done = std::move(done), result = std::move(result)] {
        if (done) done(result);
    });
}

void SocialSandbox::LogIn(std::vector<std::string> permissions, bool readPermissions,
                          ResultCallback done) {
    record_.Append(Vendor, "logIn", {{"permissions", permissions}, {"read", readPermissions}});
    Result result;
    {
        std::lock_guard lock(mutex_);
        // Takes effect at once, so IsLoggedIn is true before the answer arrives. A LogOut made in
        // between clears the flag, but the pending answer still reports success.
        loggedIn_ = true;
    }
    // The error stays empty and cancelled stays false, which marks success; the granted
    // permissions repeat the requested ones.
    result.raw = {{"user_id", "10000000000001"},
                  {"access_token", "sandbox-access-token"},
                  {"authentication_token", "sandbox-authentication-token"},
                  {"granted_permissions", permissions}};
    AnswerLater(std::move(done), std::move(result));
}

void SocialSandbox::LogOut() {
    record_.Append(Vendor, "logOut", nlohmann::json::object());
    std::lock_guard lock(mutex_);
    loggedIn_ = false;
}

void SocialSandbox::GraphRequest(const std::string& query, const std::string& method,
                                 std::map<std::string, std::string> form, ResultCallback done) {
    record_.Append(Vendor, "graphRequest", {{"query", query}, {"method", method}, {"form", form}});
    // The outcome does not depend on the query or on the log-in state. With cancelled false, the
    // callback can tell this error from a cancelled request.
    AnswerLater(std::move(done), Result{UnsupportedError, false, nlohmann::json::object()});
}

void SocialSandbox::ShareLink(const std::string& link, ResultCallback done) {
    record_.Append(Vendor, "shareLink", {{"link", link}});
    AnswerLater(std::move(done), Result{UnsupportedError, false, nlohmann::json::object()});
}

void SocialSandbox::AppRequest(const std::string& message, ResultCallback done) {
    record_.Append(Vendor, "appRequest", {{"message", message}});
    AnswerLater(std::move(done), Result{UnsupportedError, false, nlohmann::json::object()});
}

std::optional<bool> SocialSandbox::AutoLogAppEvents() const {
    std::lock_guard lock(mutex_);
    return autoLog_;
}

std::optional<bool> SocialSandbox::AdvertiserTracking() const {
    std::lock_guard lock(mutex_);
    return advertiserTracking_;
}

std::optional<std::vector<std::string>> SocialSandbox::DataProcessingOptions() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can use the list after the lock is released.
    return dataProcessing_;
}

}  // namespace platform
