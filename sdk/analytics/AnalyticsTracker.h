#pragma once
// Turns ad outcomes into analytics events ("ad", "ad_video", "ad_fill", "ad_fail") and logs once
// per installation that the device is not a tablet. A failed ad is reported only when a
// connectivity probe shows the device online. Lives on the child "AnalyticsTracker" of "Ravelin".
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "sdk/analytics/AdType.h"

namespace ravelin {

class AnalyticsTracker final : public engine::Component {
  public:
    static constexpr const char* ObjectName = "AnalyticsTracker";
    // The page the connectivity probe asks for, unless the sandbox's servers.connectivityProbe
    // names another.
    static constexpr const char* DefaultProbeAddress = "https://www.gstatic.com/generate_204";
    static constexpr double TabletDiagonalInches = 7.0;

    // Answers whether the device is online; the default fetches the probe address over HTTPS.
    using ConnectivityProbe = std::function<void(std::function<void(bool online)>)>;

    struct DisplayMetrics {
        double widthPixels = 0;
        double heightPixels = 0;
        double xdpi = 0;
        double ydpi = 0;
    };

    void TrackDisplay(AdType adType, std::string_view placement);
    void TrackFill(AdType adType);
    void TrackAdFail(AdType adType, std::string_view placement);
    // Waits for the end of the frame, probes the connection, then logs "ad_fail" when online.
    void TrackAdFailDelayed(AdType adType, std::string_view placement);
    void TrackNoTablet();
    [[nodiscard]] bool IsTablet() const;
    [[nodiscard]] static bool IsLimitedAdTracking() { return false; }

    // The screen diagonal in inches; 0 when a density is not positive.
    [[nodiscard]] static double DiagonalInches(const DisplayMetrics& metrics);
    // Replaces the connectivity probe of the running engine (tests); empty restores the default.
    static void SetConnectivityProbe(ConnectivityProbe probe);

  private:
    engine::Routine FailReport(AdType adType, std::string placement);
};

}  // namespace ravelin
