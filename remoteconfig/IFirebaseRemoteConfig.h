#pragma once
// Remote configuration: a flat map of texts fetched from Firebase Remote Config. The contract of
// its platform implementation, and the framework service in front of it.
#include <map>
#include <memory>
#include <string>

#include "engine/events/CallbackList.h"
#include "framework/services/ICoreServiceBase.h"
#include "framework/services/ServiceDeclaration.h"

namespace tessary {

using RemoteConfigMap = std::map<std::string, std::string>;

// What the service and the platform implementation share.
class IFirebaseRemoteConfigEvents {
  public:
    IFirebaseRemoteConfigEvents() = default;
    IFirebaseRemoteConfigEvents(const IFirebaseRemoteConfigEvents&) = delete;
    IFirebaseRemoteConfigEvents& operator=(const IFirebaseRemoteConfigEvents&) = delete;
    virtual ~IFirebaseRemoteConfigEvents() = default;

    [[nodiscard]] virtual engine::CallbackList<>& FirebaseRemoteConfigInitializedSuccessful() = 0;
    // A fetch completed: the loaded map (always the same object, refilled by each read).
    [[nodiscard]] virtual engine::CallbackList<const RemoteConfigMap&>&
    RemoteConfigLoadingSucceeded() = 0;
    [[nodiscard]] virtual engine::CallbackList<>& RemoteConfigLoadingFailed() = 0;
    [[nodiscard]] virtual bool IsRemoteConfigInitialized() const = 0;
    // The loaded map has at least one entry.
    [[nodiscard]] virtual bool IsRemoteConfigLoaded() const = 0;
    [[nodiscard]] virtual const RemoteConfigMap& RemoteConfig() const = 0;
    virtual void FetchRemoteConfig() = 0;
};

class IFirebaseRemoteConfig : public IFirebaseRemoteConfigEvents {
  public:
    // Initialize has been confirmed by the platform.
    [[nodiscard]] virtual bool IsInitialized() const = 0;
    virtual void Initialize() = 0;
    virtual void Deinitialize() = 0;
};

class IFirebaseRemoteConfigService : public ICoreService, public IFirebaseRemoteConfigEvents {
  public:
    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IFirebaseRemoteConfigService>(
                   "tessary.IFirebaseRemoteConfigService")
            .ServiceIdentifyingType()
            .ServiceInitializationConfiguration(true);
    }
};

}  // namespace tessary
