/*
 * Binds the connector's outside calls to the service registry, the running engine and the frame
 * host. The members look their targets up when called, not when FromCore() runs, so a service
 * registered later is still found. The two free functions turn an advertising-identifier answer
 * into the text to send, and a delay into a task.
 */
#include "crosspromo/zelka/ZelkaEnvironment.h"

#include "crosspromo/android/BannerController.h"
#include "crosspromo/zelka/ZelkaConfigNode.h"
#include "crosspromo/zelka/ZelkaWireRecords.h"
#include "engine/core/Engine.h"
#include "framework/config/Config.h"
#include "framework/config/ConfigTools.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "framework/threading/IFrameHostService.h"
#include "framework/web/HttpClient.h"
#include "metadata/IApplicationMetadataService.h"
#include "metadata/SystemLocaleProvider.h"
#include "privacy/adid/IAdvertisingIdService.h"
#include "privacy/consent/IConsentService.h"

namespace tessary {

ZelkaEnvironment ZelkaEnvironment::FromCore() {
    ZelkaEnvironment environment;
    environment.consent = [] { return Core::GetService<IConsentService>(); };
    environment.advertisingId = [] { return Core::GetService<IAdvertisingIdService>(); };
    environment.metadata = [] { return Core::GetService<IApplicationMetadataService>(); };
    environment.config = [] {
        // Without a registered configuration one is loaded here; it is not put into the registry
        // by this code.
        std::shared_ptr<Config> loaded = Core::Config();
        if (!loaded) loaded = ConfigTools::LoadConfig();
        // The runner has put a local server's address into the configuration when there is one.
        return loaded->GetDeserializedPropertyTree<ZelkaConfigNode>(ZelkaConfigNode::NodeKey);
    };
    environment.deviceRegion = [] {
        return SystemLocaleProvider::RegionInfo().TwoLetterISORegionName();
    };
    environment.deviceLanguage = [] {
        return SystemLocaleProvider::CultureInfo().TwoLetterISOLanguageName();
    };
    environment.packageIdentifier = [] {
        // With no engine running the identifier is empty text, not an error.
        engine::Engine* running = engine::Engine::Current();
        return running ? running->App().Identifier() : std::string();
    };
    environment.bannerWidth = [] { return BannerController::GetSupportedBannerSize().x; };
    environment.wait = WaitOnFrameHost;
    return environment;
}

std::optional<std::string> AdvertisingIdFrom(const AdvertisingIdInfo& info) {
    if (!info.IsSupported) {
        Log::Info("[zelka] This platform does not support advertising identifier.");
        return std::string(ZeroAdvertisingId);
    }
    // A message that is present but empty counts as no error, and the Id below is used.
    if (info.ErrorMessage && !info.ErrorMessage->empty()) {
        Log::Error("[zelka] There was an error fetching advertising identifier " +
                   *info.ErrorMessage);
        return std::string(ZeroAdvertisingId);
    }
    return info.Id;
}

Task<void> WaitOnFrameHost(double seconds) {
    // The callback holds a copy of the source, and that copy keeps the task open once the local
    // one goes out of scope at the return.
    TaskSource<void> source;
    Task<void> task = source.GetTask();
    if (IFrameHostService* host = Core::FrameHost())
        (void)host->InvokeAfterRealtime([source]() mutable { source.TrySetResult(); }, seconds);
    // Without a host the source goes here, and the task ends cancelled.
    return task;
}

}  // namespace tessary
