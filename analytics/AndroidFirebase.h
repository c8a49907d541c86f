#pragma once
// Firebase analytics on Android: static calls of "com.brindle.sdk.firebase.core.Analytics",
// parameters as an "android.os.Bundle", and the app instance id through a listener.
#include <memory>
#include <optional>
#include <string>

#include "analytics/IFirebaseService.h"
#include "platform/android/JavaObject.h"

namespace tessary {

class AndroidFirebase final : public IFirebase,
                              public std::enable_shared_from_this<AndroidFirebase> {
  public:
    static constexpr const char* FullName = "tessary.AndroidFirebase";
    static constexpr const char* JavaClassName = "com.brindle.sdk.firebase.core.Analytics";
    static constexpr const char* ListenerInterface =
        "com.brindle.sdk.firebase.core.PellumProxyListener";

    void LogEvent(std::string_view eventName) override;
    void LogEvent(std::string_view eventName, const EventParameters& parameters) override;
    void LogEventOnce(std::string_view eventName) override;
    void SetConsent(bool hasConsent) override;
    void SetUserId(std::string_view userID) override;
    void SetUserPropertyString(std::string_view name, std::string_view propertyString) override;
    [[nodiscard]] const std::optional<std::string>& AppInstanceId() const override {
        return appInstanceId_;
    }
    void SetAppInstanceId(std::optional<std::string> id) override {
        appInstanceId_ = std::move(id);
    }

    [[nodiscard]] bool IsInitialized() const override { return initialized_; }
    void Initialize() override;
    void Deinitialize() override;

    // The bundle for `parameters`: one put per supported value, in order; others are skipped.
    [[nodiscard]] static platform::android::JavaObject MakeBundle(
        const EventParameters& parameters);
    // "event_" + name + "_tracked".
    [[nodiscard]] static std::string TrackedKey(std::string_view eventName);

  private:
    [[nodiscard]] const platform::android::JavaClass& Class();
    void RunConsentCheck();

    bool initialized_ = false;
    std::optional<std::string> appInstanceId_;
    std::optional<platform::android::JavaClass> class_;
};

// The listener of the Analytics class: the id it receives is stored, on the main thread, as the
// registered service's AppInstanceId.
class AndroidFirebaseNativeProxy final : public platform::android::JavaProxy {
  public:
    AndroidFirebaseNativeProxy();
};

}  // namespace tessary
