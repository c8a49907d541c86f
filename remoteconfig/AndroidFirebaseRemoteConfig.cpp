/*
 * Bridges the C++ client to the Java remote-config object. Initialize obtains that object, hangs a
 * listener on it and starts it, so it has to run before FetchRemoteConfig, which calls into the
 * same object. The listener's answers come back as InitializeSucceeded, FetchSucceeded or
 * FetchFailed; a successful fetch copies the Java entries into the shared map and raises the
 * loaded event, while failures end in ReportFailure. Deinitialize drops the Java object and moves
 * the generation on, which cuts off listeners already handed out.
 */
#include "remoteconfig/AndroidFirebaseRemoteConfig.h"

#include <exception>
#include <stdexcept>

#include "framework/logging/Log.h"
#include "framework/threading/ThreadUtility.h"

namespace tessary {

namespace android = platform::android;

namespace {

constexpr const char* ClassName = "AndroidFirebaseRemoteConfig";

void Step(const char* operation) {
    Log::InfoFormat("{0} {1}.", ClassName, operation);
}

// The wrapper's listener; each call crosses to the main thread before it reaches the client.
class RemoteConfigNativeProxy final : public android::JavaProxy {
  public:
    RemoteConfigNativeProxy(std::weak_ptr<AndroidFirebaseRemoteConfig> handler,
                            std::uint64_t generation)
        : android::JavaProxy(AndroidFirebaseRemoteConfig::ListenerInterface) {
        // The client is held weakly, so a queued call neither keeps it alive nor reaches a
        // destroyed one. The generation is compared when the queued call runs, not when it is
        // posted: a listener made under 0 is ignored once a Deinitialize has raised the count to
        // 1, even for calls already in the queue.
        auto forward = [handler, generation](void (AndroidFirebaseRemoteConfig::*call)()) {
            ThreadUtility::ExecuteOnMainThread([handler, generation, call] {
                if (auto client = handler.lock(); client && client->Generation() == generation)
                    ((*client).*call)();
            });
        };
        Implement("InitializeSucceeded", [forward](const android::JavaArgs&) {
            forward(&AndroidFirebaseRemoteConfig::InitializeSucceeded);
        });
        Implement("FetchSucceeded", [forward](const android::JavaArgs&) {
            forward(&AndroidFirebaseRemoteConfig::FetchSucceeded);
        });
        Implement("FetchFailed", [forward](const android::JavaArgs&) {
            forward(&AndroidFirebaseRemoteConfig::FetchFailed);
        });
    }
};

}  // namespace

void AndroidFirebaseRemoteConfig::Initialize() {
    if (isInitialized_) return;
    remoteConfigJava_ = android::JavaClass(FirebaseRemoteConfigJavaClass)
                            .CallStatic<android::JavaObject>("getInstance");
    // Attached before "initialize" so that the confirmation finds a listener. weak_from_this needs
    // the client to be owned by a shared_ptr; otherwise the pointer is empty and the listener's
    // calls are dropped.
    remoteConfigJava_.Call("setPellumProxyListener", std::make_shared<RemoteConfigNativeProxy>(
                                                         weak_from_this(), generation_));
    remoteConfigJava_.Call("initialize", MinimumFetchInterval);
    // Grants GetRemoteConfigData one repeat if its first read fails.
    recentlyInitialized_ = true;
}

void AndroidFirebaseRemoteConfig::InitializeSucceeded() {
    isRemoteConfigInitialized_ = true;
    isInitialized_ = true;
    Step("OnFirebaseRemoteConfigInitializedSuccessful");
    initializedSuccessful_.Raise();
}

void AndroidFirebaseRemoteConfig::FetchRemoteConfig() {
    Step("FetchRemoteConfig");
    remoteConfigJava_.Call("fetch");
}

void AndroidFirebaseRemoteConfig::FetchSucceeded() {
    Step("OnFetchSucceeded");
    GetRemoteConfigData();
}

void AndroidFirebaseRemoteConfig::GetRemoteConfigData() {
    for (;;) {
        Step("GetRemoteConfigData");
        try {
            const android::JavaObject entries =
                remoteConfigJava_.Call<android::JavaObject>("getConfigEntries");
            // Refilled in place, because subscribers and RemoteConfig() callers hold references to
            // this same map.
            remoteConfig_->clear();
            const std::int32_t size = entries.Call<std::int32_t>("size");
            for (std::int32_t i = 0; i < size; ++i) {
                const android::JavaObject entry = entries.Call<android::JavaObject>("get", i);
                std::string key = entry.Get<std::string>("key");
                // emplace does not overwrite, so a repeated key throws and the whole read counts
                // as failed.
                if (!remoteConfig_->emplace(key, entry.Get<std::string>("value")).second)
                    throw std::runtime_error(
                        "An item with the same key has already been added. "
                        "Key: " +
                        key);
            }
        } catch (const std::exception& error) {
            Log::WarningFormat(
                "Firebase Remote Config was reinitialized while fetching. Error: {0}",
                error.what());
            // Drops a half-copied map, so IsRemoteConfigLoaded answers false after a failed read.
            remoteConfig_->clear();
            // The loop runs at most twice: a first failure with the flag set clears it and reads
            // again, a second finds it false and reports.
            if (recentlyInitialized_) {
                recentlyInitialized_ = false;
                continue;
            }
            ReportFailure();
            return;
        }
        // A good read uses up the repeat as well, so a failure in a later fetch is reported at
        // once.
        recentlyInitialized_ = false;
        Step("OnFirebaseRemoteConfigFetchedSuccessful");
        loadingSucceeded_.Raise(*remoteConfig_);
        return;
    }
}

// Unlike a failed read, this leaves the entries of an earlier fetch in the map.
void AndroidFirebaseRemoteConfig::FetchFailed() {
    Step("OnFetchFailed");
    ReportFailure();
}

void AndroidFirebaseRemoteConfig::ReportFailure() {
    Step("OnFirebaseRemoteConfigFetchFailed");
    loadingFailed_.Raise();
}

void AndroidFirebaseRemoteConfig::Deinitialize() {
    isRemoteConfigInitialized_ = false;
    isInitialized_ = false;
    recentlyInitialized_ = false;
    remoteConfigJava_ = android::JavaObject();
    ++generation_;
}

}  // namespace tessary
