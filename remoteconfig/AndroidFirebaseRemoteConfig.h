#pragma once
// Remote configuration on Android: the "com.tessary.firebase.remoteconfig.
// FirebaseRemoteConfigWrapper" object and its listener. The listener is called on the platform
// thread; its notifications reach the callback lists on the main thread, and only while the
// client that made it is still the one initialised.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/android/JavaObject.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"

namespace tessary {

class AndroidFirebaseRemoteConfig final
    : public IFirebaseRemoteConfig,
      public std::enable_shared_from_this<AndroidFirebaseRemoteConfig> {
  public:
    static constexpr const char* FullName = "tessary.AndroidFirebaseRemoteConfig";
    static constexpr const char* FirebaseRemoteConfigJavaClass =
        "com.tessary.firebase.remoteconfig.FirebaseRemoteConfigWrapper";
    static constexpr const char* ListenerInterface =
        "com.tessary.firebase.remoteconfig.pellumproxy.PellumProxyListener";
    static constexpr std::int64_t MinimumFetchInterval = 3600;

    [[nodiscard]] engine::CallbackList<>& FirebaseRemoteConfigInitializedSuccessful() override {
        return initializedSuccessful_;
    }
    [[nodiscard]] engine::CallbackList<const RemoteConfigMap&>& RemoteConfigLoadingSucceeded()
        override {
        return loadingSucceeded_;
    }
    [[nodiscard]] engine::CallbackList<>& RemoteConfigLoadingFailed() override {
        return loadingFailed_;
    }
    [[nodiscard]] bool IsRemoteConfigInitialized() const override {
        return isRemoteConfigInitialized_;
    }
    [[nodiscard]] bool IsRemoteConfigLoaded() const override { return !remoteConfig_->empty(); }
    [[nodiscard]] const RemoteConfigMap& RemoteConfig() const override { return *remoteConfig_; }
    void FetchRemoteConfig() override;

    [[nodiscard]] bool IsInitialized() const override { return isInitialized_; }
    void Initialize() override;
    void Deinitialize() override;

    // The listener's three calls, on the main thread (tests may call them directly).
    void InitializeSucceeded();
    void FetchSucceeded();
    void FetchFailed();
    // Counts the Deinitialize calls: a listener made under an older count is ignored.
    [[nodiscard]] std::uint64_t Generation() const noexcept { return generation_; }

  private:
    void GetRemoteConfigData();
    void ReportFailure();

    platform::android::JavaObject remoteConfigJava_;
    engine::CallbackList<> initializedSuccessful_;
    engine::CallbackList<const RemoteConfigMap&> loadingSucceeded_;
    engine::CallbackList<> loadingFailed_;
    bool isRemoteConfigInitialized_ = false;
    bool isInitialized_ = false;
    std::shared_ptr<RemoteConfigMap> remoteConfig_ = std::make_shared<RemoteConfigMap>();
    bool recentlyInitialized_ = false;
    // Which listener is current: one made before the last Deinitialize is ignored.
    std::uint64_t generation_ = 0;
};

}  // namespace tessary
