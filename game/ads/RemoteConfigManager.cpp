/*
 * Tracks when the framework's remote configuration service is ready and turns its text map into
 * typed answers. Init either reports readiness at once or subscribes to the service, and both
 * paths go through RemoteConfigFetched, which sets the flag and raises the game's own event.
 * Lookups then pass through GetRemoteParameter, whose readiness test guards each read of the map.
 */
#include "game/ads/RemoteConfigManager.h"

#include "engine/core/Engine.h"
#include "framework/services/Core.h"
#include "game/storage/StoredValue.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"

namespace zoofold {

namespace {

struct RemoteConfigState {
    bool ready = false;
    engine::CallbackList<> fetched;
    // Kept so that RemoveFetchedCallback can take the same subscription off; it stays default when
    // Init found the service ready.
    engine::CallbackToken initializedToken;
};

RemoteConfigState& State() {
    return engine::Engine::Get().State<RemoteConfigState>();
}

tessary::IFirebaseRemoteConfigService* Service() {
    return tessary::Core::GetService<tessary::IFirebaseRemoteConfigService>();
}

// The remote text read the way a stored value of type T is; the default when it does not parse.
template <class T>
RemoteParameter<T> Typed(std::string_view key, T defaultValue) {
    const RemoteParameter<std::string> remote = RemoteConfigManager::GetRemoteParameter(key);
    // Starts from the default, so text that does not parse, such as "abc" for an int with default
    // 5, gives (true, 5).
    RemoteParameter<T> out{remote.found, defaultValue};
    if (remote.found) static_cast<void>(StoredValue<T>::FromText(remote.value, out.value));
    return out;
}

}  // namespace

bool& RemoteConfigManager::isFirebaseRemoteConfigReady() {
    return State().ready;
}

engine::CallbackList<>& RemoteConfigManager::onRemoteConfigFetched() {
    return State().fetched;
}

void RemoteConfigManager::Init() {
    tessary::IFirebaseRemoteConfigService* service = Service();
    if (!service) return;
    if (service->IsRemoteConfigInitialized()) {
        RemoteConfigFetched();
        return;
    }
    State().initializedToken =
        service->FirebaseRemoteConfigInitializedSuccessful().Add([] { RemoteConfigFetched(); });
}

void RemoteConfigManager::RemoteConfigFetched() {
    RemoteConfigState& state = State();
    // Set before raising, so listeners can already read parameters from inside the event.
    state.ready = true;
    state.fetched.Raise();
}

void RemoteConfigManager::RemoveFetchedCallback() {
    RemoteConfigState& state = State();
    if (tessary::IFirebaseRemoteConfigService* service = Service())
        service->FirebaseRemoteConfigInitializedSuccessful().Remove(state.initializedToken);
    state.initializedToken = {};
}

bool RemoteConfigManager::IsRemoteConfigReady() {
    // The service is asked as well, because the flag alone does not show that it still exists and
    // is initialised.
    if (!State().ready) return false;
    tessary::IFirebaseRemoteConfigService* service = Service();
    return service && service->IsRemoteConfigInitialized();
}

RemoteParameter<std::string> RemoteConfigManager::GetRemoteParameter(std::string_view key) {
    if (!IsRemoteConfigReady()) return {};
    // Service() needs no null test here, since IsRemoteConfigReady has just made it.
    const tessary::RemoteConfigMap& values = Service()->RemoteConfig();
    const auto it = values.find(std::string(key));
    if (it == values.end()) return {};
    return {true, it->second};
}

RemoteParameter<std::string> RemoteConfigManager::GetParameter(std::string_view key,
                                                               std::string defaultValue) {
    RemoteParameter<std::string> remote = GetRemoteParameter(key);
    // A key that exists with empty text gives (true, default), an absent one (false, default).
    if (remote.value.empty()) remote.value = std::move(defaultValue);
    return remote;
}

RemoteParameter<float> RemoteConfigManager::GetParameter(std::string_view key, float defaultValue) {
    return Typed(key, defaultValue);
}

RemoteParameter<int> RemoteConfigManager::GetParameter(std::string_view key, int defaultValue) {
    return Typed(key, defaultValue);
}

RemoteParameter<bool> RemoteConfigManager::GetParameter(std::string_view key, bool defaultValue) {
    return Typed(key, defaultValue);
}

}  // namespace zoofold
