/*
 * Plays an install-attribution exchange: InitSdk stores the listener, StartSdk picks the outcome
 * from the settings, and a delayed task reports it to one of the listener's two callbacks. The
 * outcome is fixed at the start, but the listener is read when the task runs, so an InitSdk made
 * in between redirects the answer. The remaining SDK calls record their arguments, and some also
 * store them for the getters.
 */
#include "platform/vendors/AttributionSandbox.h"

#include <functional>

namespace platform {

AttributionSandbox::AttributionSandbox(VendorRecord& record, PlatformThread& thread)
    : record_(record), thread_(thread) {}

void AttributionSandbox::SetServer(AttributionSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

void AttributionSandbox::InitSdk(const std::string& devKey, const std::string& appId,
                                 Listener listener) {
    record_.Append(Vendor, "initSDK", {{"appId", appId}, {"devKeySet", !devKey.empty()}});
    std::lock_guard lock(mutex_);
    initialized_ = true;
    listener_ = std::move(listener);
    // Stable for one app on one device, in the SDK's "<millis>-<number>" form.
    const std::size_t hash = std::hash<std::string>{}(appId + "/" + devKey);
    // Both inputs enter the hash: app "a" with key "k" hashes the text "a/k", so repeating InitSdk
    // with the same pair keeps the id.
    appsFlyerId_ = "1700000000000-" + std::to_string(hash % 10000000000000000000ULL);
}

void AttributionSandbox::SetCustomerUserId(const std::string& id) {
    record_.Append(Vendor, "setCustomerUserId", {{"id", id}});
    std::lock_guard lock(mutex_);
    customerUserId_ = id;
}

std::string AttributionSandbox::ConversionDataText() const {
    std::lock_guard lock(mutex_);
    // An empty result or "organic" gives af_status "Organic" and no media_source; a result "x"
    // gives "Non-organic" with media_source "x". The match is case-sensitive, so "Organic" would
    // count as a media source. The failure setting plays no part here, as StartSdk chooses between
    // the two answers.
    const bool organic = settings_.result.empty() || settings_.result == "organic";
    nlohmann::json data = {{"af_status", organic ? "Organic" : "Non-organic"},
                           {"is_first_launch", true}};
    if (!organic) data["media_source"] = settings_.result;
    if (!settings_.campaign.empty()) data["campaign"] = settings_.campaign;
    return data.dump();
}

void AttributionSandbox::StartSdk() {
    record_.Append(Vendor, "startSDK", nlohmann::json::object());
    double delay = 0;
    bool failure = false;
    {
        std::lock_guard lock(mutex_);
        // Both checks and the change of started_ share one lock, so of two concurrent starts only
        // one posts an answer. A repeated start leaves just its record entry.
        if (!initialized_ || started_) return;
        started_ = true;
        delay = settings_.delaySeconds;
        failure = settings_.failure;
    }
    // Called after the block above has ended, because ConversionDataText locks mutex_ itself. The
    // text is built now, so a SetServer made while the answer is pending does not change it.
    std::string answer = failure ? std::string(FailureText) : ConversionDataText();
    thread_.PostAfter(delay, [this, failure, answer = std::move(answer)] {
        Listener listener;
        {
            std::lock_guard lock(mutex_);
            // Copied under the lock and called outside it, so a callback may use this object, for
            // example GetAppsFlyerId, without deadlock.
            listener = listener_;
        }
        if (failure) {
            record_.Append(Vendor, "onConversionDataFail", {{"error", answer}});
            if (listener.onConversionDataFail) listener.onConversionDataFail(answer);
        } else {
            // Parsed back so that the record holds a JSON object, while the listener receives the
            // text.
            record_.Append(Vendor, "onConversionDataSuccess",
                           {{"data", nlohmann::json::parse(answer)}});
            if (listener.onConversionDataSuccess) listener.onConversionDataSuccess(answer);
        }
    });
}

void AttributionSandbox::StartAdRevenue() {
    record_.Append(Vendor, "adRevenue.start", nlohmann::json::object());
}

void AttributionSandbox::LogAdRevenue(const std::string& monetizationNetwork,
                                      const std::string& mediationNetwork,
                                      const std::string& currency, double revenue,
                                      std::map<std::string, std::string> additional) {
    record_.Append(Vendor, "logAdRevenue",
                   {{"monetizationNetwork", monetizationNetwork},
                    {"mediationNetwork", mediationNetwork},
                    {"currency", currency},
                    {"revenue", revenue},
                    {"additional", additional}});
}

void AttributionSandbox::SetAdditionalData(std::map<std::string, std::string> data) {
    record_.Append(Vendor, "setAdditionalData", {{"data", data}});
    std::lock_guard lock(mutex_);
    // Replaces the whole map; keys from an earlier call are not merged in.
    additionalData_ = std::move(data);
}

void AttributionSandbox::SendEvent(const std::string& name) {
    record_.Append(Vendor, "sendEvent", {{"name", name}});
}

void AttributionSandbox::UpdateServerUninstallToken(const std::string& token) {
    record_.Append(Vendor, "updateServerUninstallToken", {{"tokenSet", !token.empty()}});
}

void AttributionSandbox::AttributeAndOpenStore(
    const std::string& appId, const std::string& campaign,
    const std::map<std::string, std::string>& parameters) {
    record_.Append(Vendor, "attributeAndOpenStore",
                   {{"appId", appId}, {"campaign", campaign}, {"parameters", parameters}});
}

std::string AttributionSandbox::GetAppsFlyerId() const {
    std::lock_guard lock(mutex_);
    return appsFlyerId_;
}

bool AttributionSandbox::IsStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::string AttributionSandbox::CustomerUserId() const {
    std::lock_guard lock(mutex_);
    return customerUserId_;
}

std::map<std::string, std::string> AttributionSandbox::AdditionalData() const {
    std::lock_guard lock(mutex_);
    return additionalData_;
}

}  // namespace platform
