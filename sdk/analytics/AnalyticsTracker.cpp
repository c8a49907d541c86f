/*
 * Sends ad displays and fills to Firebase at once, but sends a failure only after a coroutine has
 * found the device online. The probe is either one stored for the running engine or an HTTPS
 * download; both answer through the same callback, and the coroutine checks for that answer once a
 * frame. Firebase is looked up at each use, so an event raised while the service is absent is
 * dropped, not queued.
 */
#include "sdk/analytics/AnalyticsTracker.h"

#include <cmath>
#include <memory>

#include "analytics/IFirebaseService.h"
#include "engine/core/Engine.h"
#include "framework/config/EngineState.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "framework/threading/ThreadUtility.h"
#include "framework/web/FileDownloadRequest.h"
#include "platform/device/Device.h"

namespace ravelin {

namespace {

// An empty probe selects the HTTPS download.
struct TrackerState {
    AnalyticsTracker::ConnectivityProbe probe;
};

tessary::IFirebaseService* Firebase() {
    return tessary::Core::GetService<tessary::IFirebaseService>();
}

// Fetches the probe page into the temporary cache; online when the transfer succeeds. The
// answer arrives on the main thread; dropping the request ends it.
std::shared_ptr<tessary::FileDownloadRequest> ProbeOverHttps(std::function<void(bool)> answer) {
    engine::Engine& running = engine::Engine::Get();
    const nlohmann::json& servers = platform::Device::Current().Settings().servers;
    std::string address = AnalyticsTracker::DefaultProbeAddress;
    // A missing or non-string setting leaves the default address in place.
    if (auto it = servers.find("connectivityProbe"); it != servers.end() && it->is_string())
        address = it->get<std::string>();
    const auto target = running.App().TemporaryCachePath() / "ravelin-connectivity-probe";
    auto request = std::make_shared<tessary::FileDownloadRequest>(address, target.string(), 10000);
    // The target path is the same for each probe, so the file left by an earlier one has to be
    // replaceable.
    request->SetOverwriteIfExists(true);
    request->SetDispatchEventsInMainThread(true);
    // The handlers capture only the answer, not the request, so the request does not keep itself
    // alive.
    request->Succeded().Add([answer] { answer(true); });
    request->Failed().Add([answer] { answer(false); });
    request->StartDownload();
    return request;
}

// The display of the simulated device: a phone or a tablet, by the sandbox's device class.
AnalyticsTracker::DisplayMetrics CurrentDisplayMetrics() {
    const bool tablet = platform::Device::Current().Settings().device.tablet;
    if (tablet) return {1600, 2560, 320, 320};
    return {1080, 1920, 420, 420};
}

}  // namespace

void AnalyticsTracker::TrackDisplay(AdType adType, std::string_view placement) {
    if (adType == AdType::banner) return;
    tessary::IFirebaseService* firebase = Firebase();
    if (!firebase) return;
    firebase->LogEvent("ad", {{"ad_type", std::string(ToString(adType))},
                              {"ad_location", std::string(placement)}});
    // A rewarded display is logged twice: as "ad" with its type, and as "ad_video" with the
    // placement alone.
    if (adType == AdType::rewarded)
        firebase->LogEvent("ad_video", {{"ad_location", std::string(placement)}});
}

void AnalyticsTracker::TrackFill(AdType adType) {
    if (adType == AdType::banner) return;
    if (tessary::IFirebaseService* firebase = Firebase())
        firebase->LogEvent("ad_fill", {{"ad_type", std::string(ToString(adType))}});
}

void AnalyticsTracker::TrackAdFail(AdType adType, std::string_view placement) {
    if (adType == AdType::banner) return;
    TrackAdFailDelayed(adType, placement);
}

void AnalyticsTracker::TrackAdFailDelayed(AdType adType, std::string_view placement) {
    // The placement is copied because the coroutine goes on after the caller's view may have
    // ended.
    StartRoutine(FailReport(adType, std::string(placement)));
}

engine::Routine AnalyticsTracker::FailReport(AdType adType, std::string placement) {
    co_await engine::EndOfFrame{};
    // Without analytics there is nothing to report, so nothing to probe for.
    if (!Firebase()) co_return;
    // The flags are shared with the callback, so a late answer still has valid memory to write to
    // if this routine is gone.
    auto answered = std::make_shared<bool>(false);
    auto online = std::make_shared<bool>(false);
    TrackerState& state = tessary::EngineState<TrackerState>();
    auto report = [answered, online](bool isOnline) {
        *online = isOnline;
        *answered = true;
    };
    // Declared outside the branch so that the download stays alive through the wait below.
    std::shared_ptr<tessary::FileDownloadRequest> request;
    if (state.probe)
        state.probe(report);
    else
        request = ProbeOverHttps(report);
    while (!*answered) co_await engine::NextFrame{};
    request.reset();
    if (!*online) {
        tessary::Log::Warning("No internet connection");
        co_return;
    }
    // Looked up again because frames have passed since the first check.
    if (tessary::IFirebaseService* firebase = Firebase())
        firebase->LogEvent(
            "ad_fail", {{"ad_type", std::string(ToString(adType))}, {"ad_location", placement}});
}

void AnalyticsTracker::TrackNoTablet() {
    if (IsTablet()) return;
    if (tessary::IFirebaseService* firebase = Firebase()) firebase->LogEventOnce("no_tablet");
}

double AnalyticsTracker::DiagonalInches(const DisplayMetrics& metrics) {
    // A result of 0 is below the tablet limit, so an unknown density counts as a phone.
    if (metrics.xdpi <= 0 || metrics.ydpi <= 0) return 0;
    const double height = metrics.heightPixels / metrics.ydpi;
    const double width = metrics.widthPixels / metrics.xdpi;
    return std::sqrt(height * height + width * width);
}

// The phone metrics give 1080/420 = 2.57 by 1920/420 = 4.57 inches, a diagonal of about 5.2, below
// 7. The tablet metrics give 5 by 8 inches, about 9.4, so true.
bool AnalyticsTracker::IsTablet() const {
    try {
        return DiagonalInches(CurrentDisplayMetrics()) >= TabletDiagonalInches;
    } catch (const std::exception&) {
        // A failed reading counts as not a tablet, so TrackNoTablet then logs its event.
        return false;
    }
}

void AnalyticsTracker::SetConnectivityProbe(ConnectivityProbe probe) {
    tessary::EngineState<TrackerState>().probe = std::move(probe);
}

}  // namespace ravelin
