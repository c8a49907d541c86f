#pragma once
// The framework's remote-configuration handler: fetches the remote configuration once during
// the framework start and applies the diff stored under the configured key as a permanent patch
// of the configuration. With waitForRemoteConfig set the framework start waits for it.
#include <functional>
#include <memory>

#include "engine/events/CallbackList.h"
#include "framework/services/RemoteConfigHandler.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"

namespace engine {
class Engine;
}

namespace tessary {

class FirebaseRemoteConfigHandler final : public IRemoteConfigHandler {
  public:
    static constexpr const char* FullName = "tessary.FirebaseRemoteConfigHandler";
    static constexpr const char* EmptyKeyMessage =
        "Core remote config key is empty in Firebase Remote Config Config Node. Cannot download "
        "remote diff.";

    FirebaseRemoteConfigHandler();
    ~FirebaseRemoteConfigHandler() override;

    [[nodiscard]] bool IsAwaitable() const override { return true; }
    // Throws std::runtime_error(EmptyKeyMessage) when the key is empty and the start waits.
    void Initialize(std::function<void()> configDownloaded) override;
    void Deinitialize(std::function<void()> callback) override;

    // Applies a diff: a permanent patch when it is not empty and every live node still reads
    // with it; an error line and no change otherwise.
    static void ApplyRemoteDiff(std::string_view diff);

  private:
    void GetRemoteConfig();
    void OnLoaded(const RemoteConfigMap& values);
    void OnFailed();
    void Unsubscribe();
    void Complete();

    std::shared_ptr<IFirebaseRemoteConfig> remoteConfig_;
    std::function<void()> configDownloaded_;
    std::string coreDiffKey_;
    engine::CallbackToken coreSucceededToken_;
    engine::CallbackToken initializedToken_;
    engine::CallbackToken succeededToken_;
    engine::CallbackToken failedToken_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    // The main-thread pump added while the framework start waits.
    engine::Engine* pumpEngine_ = nullptr;
    engine::CallbackToken pumpToken_;
};

}  // namespace tessary
