/*
 * Implements the crash reporting interface on one Java class reached by static calls alone, so no
 * Java object instance is held. The CoreService hooks start and stop it, and its declaration ties
 * the class to the interface it serves.
 */
#pragma once
// Crash reporting on Android: static calls of "com.brindle.sdk.firebase.FCrashlytics"; the
// collection follows the Analytics consent.
#include <memory>
#include <optional>

#include "analytics/IFirebaseCrashlyticsService.h"
#include "analytics/IFirebaseService.h"
#include "framework/services/CoreService.h"
#include "platform/android/JavaObject.h"

namespace tessary {

class AndroidFirebaseCrashlyticsService final : public CoreService<IFirebaseCrashlyticsService> {
  public:
    static constexpr const char* FullName = "tessary.AndroidFirebaseCrashlyticsService";
    static constexpr const char* JavaClassName = "com.brindle.sdk.firebase.FCrashlytics";

    void SetCustomKey(std::string_view key, std::string_view value) override;
    void SetCustomKey(std::string_view key, std::int32_t value) override;
    void SetCustomKey(std::string_view key, float value) override;
    // These overrides would hide the base's const char* overload, and a literal such as "menu"
    // would then convert to bool; the using-declaration below keeps it visible.
    void SetCustomKey(std::string_view key, bool value) override;
    using IFirebaseCrashlyticsService::SetCustomKey;
    void LogMessage(std::string_view message) override;
    void SetUserId(std::string_view identifier) override;
    // The exception's message is what reaches the platform.
    void LogException(const std::exception& ex) override;
    void SetCrashlyticsCollectionEnabled(bool enabled) override;

    // IFirebaseService is declared as required although no method of this class calls it.
    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Class<AndroidFirebaseCrashlyticsService,
                                         IFirebaseCrashlyticsService>(FullName)
            .RequiredServices<IFirebaseService>();
    }

  protected:
    void OnInitialize() override;
    void OnDeinitialize() override;

  private:
    // Not const, since it fills class_ when empty; the reference is valid until OnDeinitialize()
    // resets it.
    [[nodiscard]] const platform::android::JavaClass& Class();

    // Empty before the first use and after a stop.
    std::optional<platform::android::JavaClass> class_;
    // Guards the consent handler, which outlives a stop.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tessary
