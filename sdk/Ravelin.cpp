#include "sdk/Ravelin.h"

#include <array>
#include <charconv>

#include "analytics/IFirebaseCrashlyticsService.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "framework/config/EngineState.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"
#include "sdk/PropertyList.h"
#include "sdk/QuilpCoreModules.h"

namespace ravelin {

namespace {

// Class-level state of Ravelin, one per running engine.
struct RavelinState {
    Ravelin* instance = nullptr;
    bool wasDestroyed = false;
    Ravelin::RemoteValuesSource remoteValues;
    engine::CallbackList<> backFromBackgroundEvent;
};

RavelinState& State() {
    return tessary::EngineState<RavelinState>();
}

const std::map<std::string, std::string>* ServiceRemoteValues() {
    auto* service = tessary::Core::GetService<tessary::IFirebaseRemoteConfigService>();
    if (!service || !service->IsRemoteConfigLoaded()) return nullptr;
    return &service->RemoteConfig();
}

constexpr double DefaultDeeplinkWait = 6.0;

// The whole text as a decimal number, or the default wait.
double WaitSeconds(const std::string& text) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, seconds);
    return error == std::errc() && last == end ? seconds : DefaultDeeplinkWait;
}

// The vendor keys the attribution and ad-mediation starts cannot do without.
constexpr std::array VendorKeys{"AppsFlyer_appId", "AppsFlyer_devKey", "IronSource_id"};

}  // namespace

Ravelin* Ravelin::Instance() {
    RavelinState& state = State();
    if (state.wasDestroyed) return nullptr;
    if (!state.instance) StartRavelin();
    return state.instance;
}

void Ravelin::StartRavelin() {
    engine::Engine* running = engine::Engine::Current();
    RavelinState& state = State();
    if (state.wasDestroyed || !running || state.instance) return;

    engine::GameObject& object = running->CreateObject("Ravelin");
    object.KeepAcrossLoads();
    Ravelin& ravelin = object.AddComponent<Ravelin>();
    state.instance = &ravelin;
    ravelin.LoadConfiguration();

    engine::PreferenceStore& prefs = running->Prefs();
    if (prefs.GetInt(FirstSessionKey, 1) == 1) {
        ravelin.isFirstSession_ = true;
        prefs.SetInt(FirstSessionKey, 0);
    }
    if (prefs.GetInt(NoAdsKey, 0) == 1) ravelin.noAds_ = true;
}

void Ravelin::LoadConfiguration() {
    configuration_.clear();
    const std::optional<std::string> text = GetEngine().GetResources().LoadText(ConfigurationPath);
    if (!text) {
        tessary::Log::Warning(std::string("Ravelin :: local configuration \"") + ConfigurationPath +
                              "\" is missing; local parameters are empty");
        return;
    }
    PropertyListResult parsed = ParsePropertyList(*text);
    switch (parsed.status) {
        case PropertyListStatus::Ok:
            configuration_ = std::move(parsed.values);
            break;
        case PropertyListStatus::NotADictionary:
            tessary::Log::Warning(std::string("Ravelin :: local configuration \"") +
                                  ConfigurationPath + "\" root is not a dictionary (" +
                                  parsed.error + "); local parameters are empty");
            return;
        case PropertyListStatus::Damaged:
            tessary::Log::Warning(std::string("Ravelin :: local configuration \"") +
                                  ConfigurationPath + "\" is damaged (" + parsed.error +
                                  "); local parameters are empty");
            return;
    }
    for (const char* key : VendorKeys) {
        if (!configuration_.contains(std::string_view(key)))
            tessary::Log::Warning(std::string("Ravelin :: local configuration lacks \"") + key +
                                  "\"");
    }
}

std::optional<double> Ravelin::ShouldWaitBeforeIS() const {
    if (!isFirstSession_) return std::nullopt;
    auto flag = configuration_.find(std::string_view("wait_for_deeplink"));
    if (flag == configuration_.end() || flag->second != "TRUE") return std::nullopt;
    for (const char* key : {"deeplink_wait_time", "deepling_wait_time"}) {
        auto it = configuration_.find(std::string_view(key));
        if (it != configuration_.end()) return WaitSeconds(it->second);
    }
    return DefaultDeeplinkWait;
}

void Ravelin::OnDestroy() {
    RavelinState& state = State();
    if (state.instance == this) state.instance = nullptr;
    state.wasDestroyed = true;
}

std::string Ravelin::GetRemoteParameter(std::string_view key) {
    RavelinState& state = State();
    const std::map<std::string, std::string>* values =
        state.remoteValues ? state.remoteValues() : ServiceRemoteValues();
    if (!values) return {};
    auto it = values->find(std::string(key));
    return it == values->end() ? std::string() : it->second;
}

std::string Ravelin::GetLocalParameter(std::string_view key) {
    RavelinState& state = State();
    if (state.wasDestroyed || !state.instance) return {};
    const auto& configuration = state.instance->configuration_;
    auto it = configuration.find(key);
    return it == configuration.end() ? std::string() : it->second;
}

std::string Ravelin::GetParameter(std::string_view key) {
    std::string remote = GetRemoteParameter(key);
    return remote.empty() ? GetLocalParameter(key) : remote;
}

std::string Ravelin::GetAppId() {
    return GetLocalParameter("appId");
}

void Ravelin::DisableAds(bool pernament) {
    Ravelin* ravelin = Instance();
    if (!ravelin) return;
    if (pernament) ravelin->GetEngine().Prefs().SetInt(NoAdsKey, 1);
    ravelin->noAds_ = true;
}

void Ravelin::SetCustomUserId(std::string_view customUserId) {
    if (Ravelin* ravelin = Instance()) ravelin->customUserId_ = std::string(customUserId);
}

void Ravelin::SetCrashReportKeys(tessary::IFirebaseCrashlyticsService& crashReports) {
    Ravelin* ravelin = Instance();
    if (!ravelin) return;
    crashReports.SetCustomKey("Ravelin Version", RavelinVersion);
    for (const auto& [module, value] :
         QuilpCoreModules::Modules(ravelin->GetEngine().App().Identifier()))
        crashReports.SetCustomKey(module, std::string_view(value));
}

engine::CallbackList<>& Ravelin::BackFromBackgroundEvent() {
    return State().backFromBackgroundEvent;
}

void Ravelin::OnApplicationPause(bool paused) {
    if (isPaused_ && !paused) {
        const engine::CallbackList<>& event = State().backFromBackgroundEvent;
        if (!event.Empty()) event.Raise();
    }
    isPaused_ = paused;
}

void Ravelin::SetRemoteValuesSource(RemoteValuesSource source) {
    State().remoteValues = std::move(source);
}

}  // namespace ravelin
