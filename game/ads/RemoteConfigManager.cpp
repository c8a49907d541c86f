#include "game/ads/RemoteConfigManager.h"

#include <charconv>

#include "engine/core/Engine.h"
#include "framework/services/Core.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"

namespace zoofold {

namespace {

struct RemoteConfigState {
    bool ready = false;
    engine::CallbackList<> fetched;
    engine::CallbackToken initializedToken;
};

RemoteConfigState& State() {
    return engine::Engine::Get().State<RemoteConfigState>();
}

tessary::IFirebaseRemoteConfigService* Service() {
    return tessary::Core::GetService<tessary::IFirebaseRemoteConfigService>();
}

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The whole (trimmed) text as a number of type T, a leading "+" allowed.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
    text = Trimmed(text);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    if (text.empty()) return false;
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

template <class T, class Parse>
RemoteParameter<T> Typed(std::string_view key, T defaultValue, Parse parse) {
    const RemoteParameter<std::string> remote = RemoteConfigManager::GetRemoteParameter(key);
    RemoteParameter<T> out{remote.found, defaultValue};
    if (remote.found) parse(remote.value, out.value);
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
    if (!State().ready) return false;
    tessary::IFirebaseRemoteConfigService* service = Service();
    return service && service->IsRemoteConfigInitialized();
}

RemoteParameter<std::string> RemoteConfigManager::GetRemoteParameter(std::string_view key) {
    if (!IsRemoteConfigReady()) return {};
    const tessary::RemoteConfigMap& values = Service()->RemoteConfig();
    const auto it = values.find(std::string(key));
    if (it == values.end()) return {};
    return {true, it->second};
}

RemoteParameter<std::string> RemoteConfigManager::GetParameter(std::string_view key,
                                                               std::string defaultValue) {
    RemoteParameter<std::string> remote = GetRemoteParameter(key);
    if (remote.value.empty()) remote.value = std::move(defaultValue);
    return remote;
}

RemoteParameter<float> RemoteConfigManager::GetParameter(std::string_view key, float defaultValue) {
    return Typed(key, defaultValue, [](std::string_view text, float& out) {
        static_cast<void>(ParseNumber(text, out));
    });
}

RemoteParameter<int> RemoteConfigManager::GetParameter(std::string_view key, int defaultValue) {
    return Typed(key, defaultValue, [](std::string_view text, int& out) {
        static_cast<void>(ParseNumber(text, out));
    });
}

RemoteParameter<bool> RemoteConfigManager::GetParameter(std::string_view key, bool defaultValue) {
    return Typed(key, defaultValue, [](std::string_view text, bool& out) {
        text = Trimmed(text);
        if (EqualsIgnoringCase(text, "true"))
            out = true;
        else if (EqualsIgnoringCase(text, "false"))
            out = false;
    });
}

}  // namespace zoofold
