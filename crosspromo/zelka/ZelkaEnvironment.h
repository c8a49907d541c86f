#pragma once
// What the server connector reaches outside itself: the consent, advertising-identifier and
// metadata services, its configuration node, the device locale, the application identifier and
// the wait between attempts. FromCore() reaches the registry and the running engine; tests give
// their own.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/threading/Task.h"

namespace tessary {

struct AdvertisingIdInfo;
class IAdvertisingIdService;
class IApplicationMetadataService;
class IConsentService;
class ZelkaConfigNode;

struct ZelkaEnvironment {
    std::function<IConsentService*()> consent;
    std::function<IAdvertisingIdService*()> advertisingId;
    std::function<IApplicationMetadataService*()> metadata;
    // The node under "CrossPromo.Zelka", read anew on every call.
    std::function<std::shared_ptr<ZelkaConfigNode>()> config;
    // Two-letter ISO codes of the system locale.
    std::function<std::string()> deviceRegion;
    std::function<std::string()> deviceLanguage;
    // The running application's package identifier.
    std::function<std::string()> packageIdentifier;
    // Width of the banner the game supports, in points.
    std::function<float()> bannerWidth;
    // Completes after `seconds` of unscaled engine time (virtual in headless runs and tests).
    std::function<Task<void>(double seconds)> wait;

    [[nodiscard]] static ZelkaEnvironment FromCore();
};

// The identifier an advertising-identifier answer gives: its Id when supported without an error,
// else the all-zero identifier (logging the error, or that the platform has none).
[[nodiscard]] std::optional<std::string> AdvertisingIdFrom(const AdvertisingIdInfo& info);

// A task that completes after `seconds` of unscaled time on the registry's frame host; it ends
// cancelled when there is no frame host, or when the host goes before it fires.
[[nodiscard]] Task<void> WaitOnFrameHost(double seconds);

}  // namespace tessary
