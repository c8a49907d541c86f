#pragma once
// The attribution SDK back end: initialisation with a dev key and app id, the customer user id,
// the start that answers the install's conversion data after a delay (organic by default; a
// media source or a failure from the sandbox), ad-revenue reports and SDK metadata. Answers
// run on the platform thread; everything it receives goes to the vendor record.
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/device/PlatformThread.h"
#include "platform/record/VendorRecord.h"
#include "platform/sandbox/Sandbox.h"

namespace platform {

class AttributionSandbox {
  public:
    static constexpr const char* Vendor = "appsflyer";
    static constexpr const char* FailureText = "Conversion data is not available";

    // The callback object's conversion answers; each receives a text (JSON object or error).
    struct Listener {
        std::function<void(const std::string&)> onConversionDataSuccess;
        std::function<void(const std::string&)> onConversionDataFail;
    };

    AttributionSandbox(VendorRecord& record, PlatformThread& thread);

    void SetServer(AttributionSettings settings);
    // Keeps the listener; the dev key is recorded only as set or not.
    void InitSdk(const std::string& devKey, const std::string& appId, Listener listener);
    void SetCustomerUserId(const std::string& id);
    // Starts once after InitSdk: the conversion answer follows after the sandbox delay.
    // A start before InitSdk is recorded and otherwise ignored.
    void StartSdk();
    // Starts the ad-revenue module, which takes LogAdRevenue reports.
    void StartAdRevenue();
    void LogAdRevenue(const std::string& monetizationNetwork, const std::string& mediationNetwork,
                      const std::string& currency, double revenue,
                      std::map<std::string, std::string> additional);
    void SetAdditionalData(std::map<std::string, std::string> data);
    // An in-app event without values.
    void SendEvent(const std::string& name);
    void UpdateServerUninstallToken(const std::string& token);
    // Attributes a cross-promoted install and opens the store page of `appId`.
    void AttributeAndOpenStore(const std::string& appId, const std::string& campaign,
                               const std::map<std::string, std::string>& parameters);

    // The SDK's id of this install; empty before InitSdk.
    [[nodiscard]] std::string GetAppsFlyerId() const;
    [[nodiscard]] bool IsStarted() const;
    [[nodiscard]] std::string CustomerUserId() const;
    [[nodiscard]] std::map<std::string, std::string> AdditionalData() const;
    // The conversion data text a start answers with under the current settings.
    [[nodiscard]] std::string ConversionDataText() const;

  private:
    VendorRecord& record_;
    PlatformThread& thread_;
    mutable std::mutex mutex_;
    AttributionSettings settings_;
    Listener listener_;
    bool initialized_ = false;
    bool started_ = false;
    std::string customerUserId_;
    std::string appsFlyerId_;
    std::map<std::string, std::string> additionalData_;
};

}  // namespace platform
