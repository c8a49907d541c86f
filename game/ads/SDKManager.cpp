#include "game/ads/SDKManager.h"

#include "analytics/facebook/IFacebookService.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "framework/services/Core.h"
#include "game/ads/AdManager.h"
#include "game/ads/AnalyticsManager.h"
#include "game/ads/DottedVersion.h"
#include "game/ads/RemoteConfigManager.h"
#include "game/scheduler/CInvoker.h"
#include "sdk/Ravelin.h"

namespace zoofold {

namespace {

struct SDKManagerState {
    bool reviewMode = false;
    engine::Handle<SDKManager> instance;
};

SDKManagerState& State() {
    return engine::Engine::Get().State<SDKManagerState>();
}

void AddToStored(const char* key, std::int64_t amount) {
    engine::PreferenceStore& prefs = engine::Engine::Get().Prefs();
    prefs.SetInt(key, prefs.GetInt(key, 0) + amount);
}

engine::Routine BannerAfter(double waitTime) {
    co_await engine::WaitSeconds{waitTime};
    if (RemoteConfigManager::IsRemoteConfigReady())
        AdManager::ShowBanner();
    else
        RemoteConfigManager::onRemoteConfigFetched().Add([] { AdManager::ShowBanner(); });
}

}  // namespace

bool& SDKManager::reviewMode() {
    return State().reviewMode;
}

SDKManager* SDKManager::Instance() {
    return State().instance.Get();
}

std::optional<bool> SDKManager::ReviewModeFor(std::string_view appVersion,
                                              std::string_view reviewVersion, std::string* error) {
    const std::optional<DottedVersion> review = DottedVersion::Parse(reviewVersion);
    const std::optional<DottedVersion> app = DottedVersion::Parse(appVersion);
    if (review && app) return *app >= *review;
    if (error) {
        *error = review ? "Review mode: the application version \"" + std::string(appVersion) +
                              "\" is not a dotted version; review mode off"
                        : "Review mode: \"REVIEW_MODE\" value \"" + std::string(reviewVersion) +
                              "\" is not a dotted version; review mode off";
    }
    return std::nullopt;
}

void SDKManager::OnCreate() {
    SDKManagerState& state = State();
    if (state.instance.Exists()) {
        // "Main" loaded again: the glue of this run keeps running; this one stays inert and goes
        // with its screen.
        duplicate_ = true;
        return;
    }
    state.instance = this;
    Owner().KeepAcrossLoads();
    GetEngine().GetTime().SetTargetFrameRate(FrameRate);
    AdManager::Sdk().StartRavelin();
    AdManager::SetupPMEvents();
    nextCount_ = GetEngine().GetTime().GameTime() + 1.0;
}

void SDKManager::OnStart() {
    if (duplicate_) return;
    if (auto* facebook = tessary::Core::GetService<tessary::IFacebookService>())
        facebook->InitializeSdk();
    RemoteConfigManager::Init();
    AdManager::Init();
    SetRemoteParameters();
    if (AdManager::Sdk().InitializationComplete() || GetEngine().App().IsEditor()) {
        DelayedShowBanner(1.0);
    } else {
        ravelin::Ravelin::InitializationStartEvent().Add([self = engine::Handle<SDKManager>(this)] {
            if (SDKManager* glue = self.Get()) glue->DelayedShowBanner(1.0);
        });
    }
    engine::PreferenceStore& prefs = GetEngine().Prefs();
    if (prefs.GetInt(TimesPlayedKey, 0) == 0)
        AnalyticsManager::TrackEvent("First_Load", std::nullopt);
    AddToStored(TimesPlayedKey, 1);
}

void SDKManager::OnUpdate() {
    if (duplicate_) return;
    const double now = GetEngine().GetTime().GameTime();
    while (now >= nextCount_) {
        CountGameTime();
        nextCount_ += 1.0;
    }
}

void SDKManager::OnDestroy() {
    if (!duplicate_ && State().instance.Raw() == this) State().instance.Reset();
}

void SDKManager::SetRemoteParameters() {
    const RemoteParameter<std::string> review =
        RemoteConfigManager::GetParameter("REVIEW_MODE", "");
    if (!review.found) {
        CInvoker::InvokeDelayed(
            [self = engine::Handle<SDKManager>(this)] {
                if (SDKManager* glue = self.Get()) glue->SetRemoteParameters();
            },
            1.0);
        return;
    }
    if (review.value.find('.') == std::string::npos) return;
    std::string error;
    const std::optional<bool> on = ReviewModeFor(GetEngine().App().Version(), review.value, &error);
    if (!on) {
        reviewMode() = false;
        GetEngine().Log().Error(error);
        return;
    }
    reviewMode() = *on;
    GetEngine().Log().Info("Review mode: " + review.value);
}

void SDKManager::DelayedShowBanner(double waitTime) {
    StartRoutine(BannerAfter(waitTime));
}

void SDKManager::CountGameTime() {
    AddToStored(TimeInGameKey, 1);
    AddToStored(AdManager::TimeSinceLastInterstitialKey, 1);
}

void SDKManager::BlockAdsAfterBuyingInapp() {
    AdManager::SetAdsDisabled(true);
    AdManager::HideBanner();
}

}  // namespace zoofold
