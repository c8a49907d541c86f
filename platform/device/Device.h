#pragma once
// The simulated Android device of one engine: its Java classes, the platform thread, the
// vendor stand-ins, the privacy popup, the web-view house ads and the vendor record, configured by
// one sandbox. Made on first use (Device::Of) with the built-in sandbox; Configure applies a
// sandbox file's. Before each frame it advances device time and builds the popup; after each frame
// it flushes the record; when the engine stops it ends the platform thread and flushes.
#include <map>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "platform/android/JavaRuntime.h"
#include "platform/android/WebViewAds.h"
#include "platform/device/PlatformThread.h"
#include "platform/privacy/PrivacyPopup.h"
#include "platform/record/VendorRecord.h"
#include "platform/sandbox/Sandbox.h"
#include "platform/vendors/AdNetworkSandbox.h"
#include "platform/vendors/AdvertisingIdSandbox.h"
#include "platform/vendors/AnalyticsSandbox.h"
#include "platform/vendors/AttributionSandbox.h"
#include "platform/vendors/CrashReportingSandbox.h"
#include "platform/vendors/RemoteConfigSandbox.h"
#include "platform/vendors/SocialSandbox.h"

namespace platform {

class Device {
  public:
    // Resource holding the remote configuration defaults shipped with the game (text -> text).
    static constexpr const char* RemoteDefaultsResource = "Android/RemoteConfigDefaults";

    Device() = default;
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The engine's device, made on first use (on the main thread).
    [[nodiscard]] static Device& Of(engine::Engine& engine);
    // The current engine's device.
    [[nodiscard]] static Device& Current();

    // Applies a sandbox: device facts and the stand-ins' settings (main thread, before the
    // services ask the device anything).
    void Configure(Sandbox sandbox);
    [[nodiscard]] const Sandbox& Settings() const noexcept { return sandbox_; }
    // Records the start of a run with the device facts and where the sandbox came from.
    void RecordBoot(const std::string& sandboxSource);

    [[nodiscard]] engine::Engine& GetEngine() const noexcept { return *engine_; }
    [[nodiscard]] android::JavaRuntime& Java() noexcept { return java_; }
    [[nodiscard]] PlatformThread& Thread() noexcept { return thread_; }
    [[nodiscard]] VendorRecord& Record() noexcept { return *record_; }
    [[nodiscard]] AnalyticsSandbox& Analytics() noexcept { return *analytics_; }
    [[nodiscard]] CrashReportingSandbox& Crashlytics() noexcept { return *crashlytics_; }
    [[nodiscard]] RemoteConfigSandbox& RemoteConfig() noexcept { return *remoteConfig_; }
    [[nodiscard]] AdvertisingIdSandbox& AdvertisingId() noexcept { return *advertisingId_; }
    [[nodiscard]] SocialSandbox& Facebook() noexcept { return *facebook_; }
    [[nodiscard]] AttributionSandbox& Attribution() noexcept { return *attribution_; }
    [[nodiscard]] AdNetworkSandbox& AdNetwork() noexcept { return *adNetwork_; }
    [[nodiscard]] PrivacyPopup& Popup() noexcept { return *popup_; }
    // The web-view house ads behind the "com.brindle.crosspromotion" classes.
    [[nodiscard]] WebViewAds& WebView() noexcept { return *webView_; }

    // The Java side sending a native message: queued from the platform thread, delivered by the
    // engine on the main thread.
    void SendNativeMessage(std::string objectName, std::string method, std::string argument = {});

    // Blocks until the platform thread has run everything due (no sleeping on the clock).
    void WaitIdle() { thread_.WaitIdle(); }
    // Ends the platform thread and flushes the record; the engine's Stopping does it.
    void Stop();

  private:
    void Attach(engine::Engine& engine);
    [[nodiscard]] std::string AppInstanceId() const;
    engine::Engine* engine_ = nullptr;
    Sandbox sandbox_;
    android::JavaRuntime java_;
    PlatformThread thread_;
    std::unique_ptr<VendorRecord> record_;
    std::unique_ptr<AnalyticsSandbox> analytics_;
    std::unique_ptr<CrashReportingSandbox> crashlytics_;
    std::unique_ptr<RemoteConfigSandbox> remoteConfig_;
    std::unique_ptr<AdvertisingIdSandbox> advertisingId_;
    std::unique_ptr<SocialSandbox> facebook_;
    std::unique_ptr<AttributionSandbox> attribution_;
    std::unique_ptr<AdNetworkSandbox> adNetwork_;
    std::unique_ptr<PrivacyPopup> popup_;
    std::unique_ptr<WebViewAds> webView_;
    engine::CallbackToken beforeUpdate_;
    engine::CallbackToken frameEnded_;
    engine::CallbackToken stopping_;
    bool recordErrorReported_ = false;
};

}  // namespace platform
