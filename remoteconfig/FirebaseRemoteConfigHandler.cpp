/*
 * Runs a single fetch and patches the configuration with its result. Initialize reads the diff key
 * and the wait flag, then takes one of two routes: when the start waits, it brings up Firebase and
 * the client itself and pumps the main-thread queue; otherwise it fetches once Core is
 * initialised. Both routes meet in GetRemoteConfig, whose answer arrives in OnLoaded or OnFailed.
 * Either one unsubscribes first and ends in Complete, which stops the pump and tells the caller.
 */
#include "remoteconfig/FirebaseRemoteConfigHandler.h"

#include <stdexcept>

#include "analytics/FirebaseWrapper.h"
#include "engine/core/Engine.h"
#include "framework/config/ConfigTools.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "framework/services/ServicesFacadeConfigNode.h"
#include "framework/threading/ThreadUtility.h"
#include "remoteconfig/FirebaseRemoteConfigConfigNode.h"
#include "remoteconfig/FirebaseRemoteConfigWrapper.h"

namespace tessary {

FirebaseRemoteConfigHandler::FirebaseRemoteConfigHandler()
    : remoteConfig_(FirebaseRemoteConfigWrapper::FirebaseRemoteConfig()) {}

FirebaseRemoteConfigHandler::~FirebaseRemoteConfigHandler() {
    // The registry's list may be gone already (the registry owns this handler): a handler left
    // there finds `life_` expired and does nothing.
    remoteConfig_->FirebaseRemoteConfigInitializedSuccessful().Remove(initializedToken_);
    remoteConfig_->RemoteConfigLoadingSucceeded().Remove(succeededToken_);
    remoteConfig_->RemoteConfigLoadingFailed().Remove(failedToken_);
}

void FirebaseRemoteConfigHandler::Initialize(std::function<void()> configDownloaded) {
    configDownloaded_ = std::move(configDownloaded);
    std::shared_ptr<Config> config = Core::Config();
    // Core may have no configuration to offer at this point, so one is loaded just to read the two
    // nodes.
    if (!config) config = ConfigTools::LoadConfig();
    const auto node = config->GetDeserializedPropertyTree<FirebaseRemoteConfigConfigNode>(
        FirebaseRemoteConfigConfigNode::NodeKey);
    const auto facade = config->GetDeserializedPropertyTree<ServicesFacadeConfigNode>(
        ServicesFacadeConfigNode::NodeKey);
    coreDiffKey_ = node->coreDiffKey;
    const bool wait = facade->waitForRemoteConfig;

    // Checked before anything is subscribed, so an empty key leaves no callbacks behind. Without
    // waiting, Complete still runs, and the caller is told as after a download.
    if (coreDiffKey_.empty()) {
        if (wait) throw std::runtime_error(EmptyKeyMessage);
        Log::Warning(EmptyKeyMessage);
        Complete();
        return;
    }
    if (wait) {
        Log::Info("Waiting for config.");
        // The platform's answers cross to the main thread through its queue, which the frame
        // host pumps only once the services run: until the download ends this handler pumps it.
        pumpEngine_ = engine::Engine::Current();
        // The destructor does not remove this callback; the expired life_ turns it into a no-op
        // instead.
        if (pumpEngine_ != nullptr)
            pumpToken_ = pumpEngine_->BeforeUpdate.Add([life = std::weak_ptr<int>(life_)] {
                if (!life.expired()) ThreadUtility::InvokeAwaitingCallbacks();
            });
        // Firebase comes before remote config, the same dependency that
        // FirebaseRemoteConfigService declares.
        FirebaseWrapper::Firebase().Initialize();
        // Subscribed before Initialize, so the confirmation cannot arrive ahead of the callback.
        initializedToken_ = remoteConfig_->FirebaseRemoteConfigInitializedSuccessful().Add(
            [this] { GetRemoteConfig(); });
        remoteConfig_->Initialize();
        return;
    }
    if (Core::IsInitialized()) {
        GetRemoteConfig();
    } else {
        // This token is not removed by the destructor either, so the callback tests life_ before
        // it touches the handler.
        coreSucceededToken_ =
            Core::InitializationSucceeded().Add([this, life = std::weak_ptr<int>(life_)] {
                if (!life.expired()) GetRemoteConfig();
            });
    }
}

void FirebaseRemoteConfigHandler::GetRemoteConfig() {
    // Both triggers are dropped before fetching, so a later initialisation does not start a second
    // fetch from here.
    Core::InitializationSucceeded().Remove(coreSucceededToken_);
    remoteConfig_->FirebaseRemoteConfigInitializedSuccessful().Remove(initializedToken_);
    coreSucceededToken_ = {};
    initializedToken_ = {};
    // These lists belong to the shared client: the first result to arrive ends the wait, even if
    // another user of the client asked for it. They are joined before the fetch so that its answer
    // is not missed.
    succeededToken_ = remoteConfig_->RemoteConfigLoadingSucceeded().Add(
        [this](const RemoteConfigMap& values) { OnLoaded(values); });
    failedToken_ = remoteConfig_->RemoteConfigLoadingFailed().Add([this] { OnFailed(); });
    Log::Info("Fetching remote config.");
    remoteConfig_->FetchRemoteConfig();
}

void FirebaseRemoteConfigHandler::ApplyRemoteDiff(std::string_view diff) {
    if (diff.empty()) return;
    // The check has to come first, because the patch that follows is permanent.
    if (!ConfigTools::CheckPatch(diff)) return;
    ConfigTools::ApplyPatch(diff, true);
}

void FirebaseRemoteConfigHandler::OnLoaded(const RemoteConfigMap& values) {
    // Leaves the lists before doing anything else, so later fetches by other users of the client
    // do not apply a diff again.
    Unsubscribe();
    if (const auto it = values.find(coreDiffKey_); it != values.end()) {
        ApplyRemoteDiff(it->second);
        Log::Info("Core Config patched with remote diff from Firebase Remote Config.");
    } else {
        Log::Warning(
            "Cannot apply remote diff from Firebase Remote Config. No Core Config diff with key: " +
            coreDiffKey_);
    }
    Complete();
}

// A failed download also completes: a waiting start goes on with the configuration unpatched.
void FirebaseRemoteConfigHandler::OnFailed() {
    Unsubscribe();
    Log::Error("Downloading Firebase Remote Config failed.");
    Complete();
}

void FirebaseRemoteConfigHandler::Unsubscribe() {
    Core::InitializationSucceeded().Remove(coreSucceededToken_);
    remoteConfig_->FirebaseRemoteConfigInitializedSuccessful().Remove(initializedToken_);
    remoteConfig_->RemoteConfigLoadingSucceeded().Remove(succeededToken_);
    remoteConfig_->RemoteConfigLoadingFailed().Remove(failedToken_);
    coreSucceededToken_ = initializedToken_ = succeededToken_ = failedToken_ = {};
}

void FirebaseRemoteConfigHandler::Complete() {
    // The raw pointer is compared before it is used, since an engine that is no longer the current
    // one may be gone.
    if (pumpEngine_ != nullptr && pumpEngine_ == engine::Engine::Current())
        pumpEngine_->BeforeUpdate.Remove(pumpToken_);
    pumpEngine_ = nullptr;
    // The member is emptied before the call, so the callback runs at most once even if it leads
    // back into this handler.
    if (auto callback = std::exchange(configDownloaded_, nullptr)) callback();
}

// Cancels instead of completing: the callback given to Initialize is discarded uncalled, and the
// one passed here runs.
void FirebaseRemoteConfigHandler::Deinitialize(std::function<void()> callback) {
    Unsubscribe();
    if (pumpEngine_ != nullptr && pumpEngine_ == engine::Engine::Current())
        pumpEngine_->BeforeUpdate.Remove(pumpToken_);
    pumpEngine_ = nullptr;
    configDownloaded_ = nullptr;
    if (callback) callback();
}

}  // namespace tessary
