#pragma once
// The SDK's entry point: a static face over one persistent "Ravelin" component per running
// engine. Holds the local configuration, the stored session flags and the parameter lookups.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/events/CallbackList.h"

namespace tessary {
class IFirebaseCrashlyticsService;
}

namespace ravelin {

inline constexpr const char* RavelinVersion = "1.50.2";

class Ravelin final : public engine::Component {
  public:
    static constexpr const char* ConfigurationPath = "Android/AndroidConfiguration";
    static constexpr const char* FirstSessionKey = "RAVELIN_FIRST_SESSION";
    static constexpr const char* NoAdsKey = "RAVELIN_NO_ADS";

    // The loaded remote values, or null when there is no remote configuration service or it
    // has not loaded yet.
    using RemoteValuesSource = std::function<const std::map<std::string, std::string>*()>;

    // Null once destroyed; otherwise starts the SDK when it has not started yet.
    [[nodiscard]] static Ravelin* Instance();
    static void StartRavelin();

    [[nodiscard]] static std::string GetParameter(std::string_view key);
    [[nodiscard]] static std::string GetLocalParameter(std::string_view key);
    [[nodiscard]] static std::string GetRemoteParameter(std::string_view key);
    [[nodiscard]] static std::string GetAppId();
    static void DisableAds(bool pernament);
    // Kept for the attribution start, which passes it on.
    static void SetCustomUserId(std::string_view customUserId);

    // The SDK version, then one key per framework module, in module order.
    static void SetCrashReportKeys(tessary::IFirebaseCrashlyticsService& crashReports);

    // The application resumed after having been paused.
    [[nodiscard]] static engine::CallbackList<>& BackFromBackgroundEvent();

    // Replaces where remote values come from (the remote configuration service by default).
    static void SetRemoteValuesSource(RemoteValuesSource source);

    // The first-session delay before the ads start, in seconds of real time; none unless this
    // is the first session and local "wait_for_deeplink" is "TRUE".
    [[nodiscard]] std::optional<double> ShouldWaitBeforeIS() const;

    [[nodiscard]] bool IsFirstSession() const noexcept { return isFirstSession_; }
    [[nodiscard]] bool NoAds() const noexcept { return noAds_; }
    [[nodiscard]] const std::optional<std::string>& CustomUserId() const noexcept {
        return customUserId_;
    }
    // Empty when the asset is missing, damaged or its root is not a dictionary.
    [[nodiscard]] const std::map<std::string, std::string, std::less<>>& Configuration() const {
        return configuration_;
    }

  protected:
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

  private:
    void LoadConfiguration();

    std::map<std::string, std::string, std::less<>> configuration_;
    bool isFirstSession_ = false;
    bool noAds_ = false;
    bool isPaused_ = false;
    std::optional<std::string> customUserId_;
};

}  // namespace ravelin
