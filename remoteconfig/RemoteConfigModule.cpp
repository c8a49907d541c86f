/*
 * Enters the service, the Android client and the handler into the framework's registries; the
 * latter two go in as factories, so no instance is made here.
 */
#include "remoteconfig/RemoteConfigModule.h"

#include <mutex>

#include "analytics/AnalyticsModule.h"
#include "framework/services/ServiceTable.h"
#include "remoteconfig/AndroidFirebaseRemoteConfig.h"
#include "remoteconfig/FirebaseRemoteConfigHandler.h"
#include "remoteconfig/FirebaseRemoteConfigService.h"

namespace tessary {

void RegisterRemoteConfigModule() {
    // Stands outside the once-guard, so it runs on every call.
    RegisterAnalyticsModule();
    static std::once_flag once;
    std::call_once(once, [] {
        ServiceTable module("tessary_remoteconfig");
        module.Add<IFirebaseRemoteConfigService>().Add<FirebaseRemoteConfigService>();
        ServiceTable::RegisterModule(module);
        // The factory must return a shared_ptr: the client passes a weak pointer to itself to its
        // listener.
        FirebaseRemoteConfigWrapper::Register(AndroidFirebaseRemoteConfig::FullName, [] {
            return std::make_shared<AndroidFirebaseRemoteConfig>();
        });
        RemoteConfigHandlerTypes::Register(
            FirebaseRemoteConfigHandler::FullName, "tessary_remoteconfig",
            [] { return std::make_shared<FirebaseRemoteConfigHandler>(); });
    });
}

}  // namespace tessary
