#pragma once
// The game's reads of remote configuration, over the framework's remote configuration service:
// ready once the service reports its client initialised, then typed lookups in the loaded map.
// Class-level state, one per running engine.
#include <string>
#include <string_view>

#include "engine/events/CallbackList.h"

namespace zoofold {

// A lookup's answer: `found` when the key exists (even when its text did not parse).
template <class T>
struct RemoteParameter {
    bool found = false;
    T value{};
    friend bool operator==(const RemoteParameter&, const RemoteParameter&) = default;
};

class RemoteConfigManager {
  public:
    RemoteConfigManager() = delete;

    [[nodiscard]] static bool& isFirebaseRemoteConfigReady();
    // Raised once the remote configuration is ready.
    [[nodiscard]] static engine::CallbackList<>& onRemoteConfigFetched();

    // Ready now when the service's client is initialised, else when it reports so.
    static void Init();
    static void RemoteConfigFetched();
    // Takes RemoteConfigFetched off the service's list again.
    static void RemoveFetchedCallback();
    [[nodiscard]] static bool IsRemoteConfigReady();

    // The key's text in the loaded map; (false, "") when absent or not ready.
    [[nodiscard]] static RemoteParameter<std::string> GetRemoteParameter(std::string_view key);
    // The remote text unless it is empty, else `defaultValue`.
    [[nodiscard]] static RemoteParameter<std::string> GetParameter(std::string_view key,
                                                                   std::string defaultValue);
    [[nodiscard]] static RemoteParameter<std::string> GetParameter(std::string_view key,
                                                                   const char* defaultValue) {
        return GetParameter(key, std::string(defaultValue));
    }
    // The remote text parsed as that type (surrounding blanks allowed), else `defaultValue`.
    [[nodiscard]] static RemoteParameter<float> GetParameter(std::string_view key,
                                                             float defaultValue);
    [[nodiscard]] static RemoteParameter<int> GetParameter(std::string_view key, int defaultValue);
    // "true" or "false" in any letter case; "1" and "0" are not booleans.
    [[nodiscard]] static RemoteParameter<bool> GetParameter(std::string_view key,
                                                            bool defaultValue);
};

}  // namespace zoofold
