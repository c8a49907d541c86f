#pragma once
// The social SDK back end: initialisation (answered on the platform thread), app and purchase
// events, the consent switches (automatic event logging, advertiser tracking, data processing
// options), log-in state and the rarely used requests, which answer with an error. Everything
// it receives goes to the vendor record.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/device/PlatformThread.h"
#include "platform/record/VendorRecord.h"
#include "platform/sandbox/Sandbox.h"

namespace platform {

class SocialSandbox {
  public:
    static constexpr const char* Vendor = "facebook";
    static constexpr const char* UnsupportedError = "Not available on this device";

    struct InitOptions {
        std::string appId;
        std::string clientToken;
        bool cookie = true;
        bool logging = true;
        bool status = true;
        bool xfbml = false;
        bool frictionlessRequests = true;
        std::string authResponse;
        std::string javascriptSdkLocale = "en_US";
    };
    // A request's answer: an error text (empty on success), cancelled, and the raw answer.
    struct Result {
        std::string error;
        bool cancelled = false;
        nlohmann::json raw = nlohmann::json::object();
    };
    using ResultCallback = std::function<void(const Result&)>;

    SocialSandbox(VendorRecord& record, PlatformThread& thread);

    // The answer delays; the device sets them from the sandbox.
    void SetServer(SocialSettings settings);

    // Initialises once; `onInitComplete` runs on the platform thread. `onHideView` is kept for
    // views the SDK would show (it shows none here).
    void Init(InitOptions options, std::function<void(bool)> onHideView,
              std::function<void()> onInitComplete);
    [[nodiscard]] bool IsInitialized() const;
    [[nodiscard]] bool IsLoggedIn() const;
    void ActivateApp();
    // `valueToSum` absent: no value. `parameters` is an object (texts, numbers).
    void LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                     nlohmann::json parameters);
    void LogPurchase(double value, const std::string& currency, nlohmann::json parameters);
    void SetAutoLogAppEventsEnabled(bool enabled);
    void SetAdvertiserTrackingEnabled(bool enabled);
    void SetDataProcessingOptions(std::vector<std::string> options);

    // Log-in answers on the platform thread with a user and token; the others with an error.
    void LogIn(std::vector<std::string> permissions, bool readPermissions, ResultCallback done);
    void LogOut();
    void GraphRequest(const std::string& query, const std::string& method,
                      std::map<std::string, std::string> form, ResultCallback done);
    void ShareLink(const std::string& link, ResultCallback done);
    void AppRequest(const std::string& message, ResultCallback done);

    [[nodiscard]] std::optional<bool> AutoLogAppEvents() const;
    [[nodiscard]] std::optional<bool> AdvertiserTracking() const;
    [[nodiscard]] std::optional<std::vector<std::string>> DataProcessingOptions() const;

  private:
    void AnswerLater(ResultCallback done, Result result);
    VendorRecord& record_;
    PlatformThread& thread_;
    mutable std::mutex mutex_;
    bool initialized_ = false;
    bool initializing_ = false;
    bool loggedIn_ = false;
    std::optional<bool> autoLog_;
    std::optional<bool> advertiserTracking_;
    std::optional<std::vector<std::string>> dataProcessing_;
    std::function<void(bool)> onHideView_;
    SocialSettings settings_;
};

}  // namespace platform
