/*
 * Puts a framework service in front of the platform client without keeping any state of its own.
 * Events, flags and the map are the client's, and FirebaseRemoteConfigHandler uses the same
 * client, so a fetch started by either is seen by subscribers of both. The framework's initialise
 * and deinitialise hooks start and stop that client.
 */
#pragma once
// The remote-configuration service: forwards to the platform implementation of
// FirebaseRemoteConfigWrapper.
#include <memory>

#include "analytics/IFirebaseService.h"
#include "framework/services/CoreService.h"
#include "remoteconfig/FirebaseRemoteConfigWrapper.h"

namespace tessary {

class FirebaseRemoteConfigService final : public CoreService<IFirebaseRemoteConfigService> {
  public:
    static constexpr const char* FullName = "tessary.FirebaseRemoteConfigService";

    // Throws when no platform implementation has been registered, so registration has to come
    // before construction.
    FirebaseRemoteConfigService()
        : remoteConfig_(FirebaseRemoteConfigWrapper::FirebaseRemoteConfig()) {}

    [[nodiscard]] engine::CallbackList<>& FirebaseRemoteConfigInitializedSuccessful() override {
        return remoteConfig_->FirebaseRemoteConfigInitializedSuccessful();
    }
    [[nodiscard]] engine::CallbackList<const RemoteConfigMap&>& RemoteConfigLoadingSucceeded()
        override {
        return remoteConfig_->RemoteConfigLoadingSucceeded();
    }
    [[nodiscard]] engine::CallbackList<>& RemoteConfigLoadingFailed() override {
        return remoteConfig_->RemoteConfigLoadingFailed();
    }
    [[nodiscard]] bool IsRemoteConfigInitialized() const override {
        return remoteConfig_->IsRemoteConfigInitialized();
    }
    [[nodiscard]] bool IsRemoteConfigLoaded() const override {
        return remoteConfig_->IsRemoteConfigLoaded();
    }
    // Refers to the client's live map; copy values that must outlast the next fetch.
    [[nodiscard]] const RemoteConfigMap& RemoteConfig() const override {
        return remoteConfig_->RemoteConfig();
    }
    void FetchRemoteConfig() override { remoteConfig_->FetchRemoteConfig(); }

    // Remote config depends on Firebase itself, hence the required service.
    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Class<FirebaseRemoteConfigService, IFirebaseRemoteConfigService>(
                   FullName)
            .RequiredServices<IFirebaseService>();
    }

  protected:
    // On Android this may return before the platform has confirmed; IsRemoteConfigInitialized
    // tells when it has. If the handler already got the client confirmed, the call does nothing.
    void OnInitialize() override { remoteConfig_->Initialize(); }
    // Stops the client for the handler too, as both share it.
    void OnDeinitialize() override { remoteConfig_->Deinitialize(); }

  private:
    std::shared_ptr<IFirebaseRemoteConfig> remoteConfig_;
};

}  // namespace tessary
