/*
 * Starts the SDK inside the running engine and takes it from local settings to a started ad
 * network, while static calls serve the game. StartRavelin builds the mechanisms; once the
 * framework is up, CheckAndInitProviders waits for the Analytics consent answer, starts
 * attribution and leads through optional waits to InitAds. Callback lists live in a per-engine
 * state outside the component, so the game can subscribe before the start. Calls that go through
 * Running() do nothing without an instance, whereas Instance() creates one on demand. Ad events
 * pass through lambdas to the analytics tracker and the public lists.
 */
#include "sdk/Ravelin.h"

#include <array>
#include <charconv>
#include <exception>

#include "analytics/IFirebaseCrashlyticsService.h"
#include "analytics/facebook/IFacebookService.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "framework/config/EngineState.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "framework/util/Culture.h"
#include "framework/util/TextUtility.h"
#include "privacy/consent/IConsentService.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"
#include "sdk/DeviceRegionMechanism.h"
#include "sdk/PropertyList.h"
#include "sdk/QuilpCoreModules.h"
#include "sdk/StartupTimeline.h"
#include "sdk/WhitelistMechanism.h"
#include "sdk/ads/IAdsProvider.h"
#include "sdk/ads/IronSourceProvider.h"
#include "sdk/analytics/AnalyticsTracker.h"
#include "sdk/mechanisms/BannerMechanism.h"
#include "sdk/mechanisms/InterstitialMechanism.h"
#include "sdk/mechanisms/RewardedMechanism.h"
#include "sdk/tester/FPSCounter.h"
#include "sdk/tester/TesterGUI.h"

namespace ravelin {

namespace {

using tessary::ConsentStatus;
using tessary::ConsentType;

// Class-level state of Ravelin, one per running engine.
struct RavelinState {
    // Set by StartRavelin as soon as the component exists and cleared by OnDestroy. The pointer
    // does not own the component, which was added to an engine object.
    Ravelin* instance = nullptr;
    // Set in OnDestroy and not reset in this code: from then on Instance() answers null instead of
    // building a second SDK.
    bool wasDestroyed = false;
    // Raised early in InitAds, before the ad network key is checked, so it also reads true when
    // ads end up off.
    bool initializationComplete = false;
    // When set, it replaces the remote configuration service for both GetRemoteParameter and
    // RemoteConfigLoaded; a null map from it means "not loaded".
    Ravelin::RemoteValuesSource remoteValues;
    // When set, InitAds takes its provider instead of adding an IronSourceProvider.
    Ravelin::AdsProviderFactory adsProviderFactory;
    // These lists belong to the state and not to the component, so handlers can be added before
    // StartRavelin has run and are not lost with the component.
    Ravelin::Event initializationStartEvent, interstitialDisplayEvent, interstitialCloseEvent,
        interstitialClickEvent, interstitialFailEvent, videoDisplayEvent, videoSuccessEvent,
        videoCancelEvent, videoClickEvent, videoFailEvent, bannerDisplayEvent,
        backFromBackgroundEvent, fbInitComplete, loginInGCSuccessfullEvent, loginInGCFailEvent,
        loggedOutGC;
    engine::ConcurrentCallbackList<const ConversionDataMap&> receivedConversionData;
};

RavelinState& State() {
    return tessary::EngineState<RavelinState>();
}

// The instance while the SDK runs; null before the start and once destroyed.
Ravelin* Running() {
    // Unlike Instance(), this starts nothing: a query made before the start gets an empty answer
    // and has no side effect.
    RavelinState& state = State();
    return state.wasDestroyed ? nullptr : state.instance;
}

void Raise(const Ravelin::Event& event) {
    if (!event.Empty()) event.Raise();
}

tessary::IConsentService* Consent() {
    return tessary::Core::GetService<tessary::IConsentService>();
}

tessary::IFirebaseRemoteConfigService* RemoteConfigService() {
    return tessary::Core::GetService<tessary::IFirebaseRemoteConfigService>();
}

// Null covers two cases, no service and values not loaded yet. GetRemoteParameter turns both into
// an empty string, RemoteConfigLoaded into false.
const std::map<std::string, std::string>* ServiceRemoteValues() {
    auto* service = RemoteConfigService();
    if (!service || !service->IsRemoteConfigLoaded()) return nullptr;
    return &service->RemoteConfig();
}

// Follows the same precedence as GetRemoteParameter: an installed source decides alone, even when
// the service has loaded values of its own.
bool RemoteConfigLoaded() {
    RavelinState& state = State();
    if (state.remoteValues) return state.remoteValues() != nullptr;
    return ServiceRemoteValues() != nullptr;
}

constexpr double DefaultDeeplinkWait = 6.0;

// The whole text as a decimal number, or the default wait.
double WaitSeconds(const std::string& text) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and stops at the first character it cannot use, so the end
    // check rejects trailing text. "2.5" gives 2.5, while "3s", "-1", " 3" and an empty text all
    // give 6.0.
    const auto [last, error] = std::from_chars(text.data(), end, seconds);
    return error == std::errc() && last == end && seconds >= 0 ? seconds : DefaultDeeplinkWait;
}

// Invariant-culture case, as the settings are compared.
std::string Upper(std::string_view text) {
    // Casing must not depend on the device language: under Turkish rules a lower-case i becomes a
    // dotted capital, and a setting containing one would stop matching its ASCII form.
    const tessary::Culture invariant = tessary::Culture::Invariant();
    return tessary::TextUtility::ToUpper(text, &invariant);
}

// The vendor keys the attribution and ad-mediation starts cannot do without.
constexpr std::array VendorKeys{"AppsFlyer_appId", "AppsFlyer_devKey", "IronSource_id"};

// Warns when the consent the ads rely on has not been answered; never blocks the call.
void CheckIfConsentDefined() {
    tessary::IConsentService* consent = Consent();
    if (!consent) return;
    // One open answer of the two is enough for the warning. Denied counts as answered, so a
    // refusal does not trigger it.
    if (consent->GetConsentStatus(ConsentType::PrivacyPolicy) == ConsentStatus::Unknown ||
        consent->GetConsentStatus(ConsentType::AdvertisingIdentifier) == ConsentStatus::Unknown)
        tessary::Log::Warning(Ravelin::ConsentUndefinedWarning);
}

// The review-mode advertising-identifier prompt; runs on unobserved.
tessary::Task<void> ShowIdfaPopupInReview() {
    // The caller drops the task through Forget, so an exception leaving this body would have
    // nobody to handle it; it is caught and logged here instead.
    try {
        tessary::IConsentService* consent = Consent();
        // A player who has already refused is not asked again; Unknown and Granted both lead to
        // the request.
        if (consent &&
            consent->GetConsentStatus(ConsentType::AdvertisingIdentifier) != ConsentStatus::Denied)
            static_cast<void>(
                co_await consent->AskForConsentAsync(ConsentType::AdvertisingIdentifier));
    } catch (const std::exception& e) {
        // The prompt can outlast the engine that was current when it opened, hence the null test
        // before logging.
        if (engine::Engine* running = engine::Engine::Current())
            running->Log().Error(std::string("Error while showing popup: ") + e.what());
    }
}

}  // namespace

// ---- start-up

Ravelin* Ravelin::Instance() {
    // Creates the SDK on first use. The result can still be null: after OnDestroy, or when
    // StartRavelin finds no current engine, so callers have to test it.
    RavelinState& state = State();
    if (state.wasDestroyed) return nullptr;
    if (!state.instance) StartRavelin();
    return state.instance;
}

bool Ravelin::InitializationComplete() {
    return State().initializationComplete;
}

void Ravelin::StartRavelin() {
    engine::Engine* running = engine::Engine::Current();
    RavelinState& state = State();
    // Makes the call repeatable: a second start, a start after destruction and a start without an
    // engine all leave the state as it was.
    if (state.wasDestroyed || !running || state.instance) return;

    engine::GameObject& object = running->CreateObject("Ravelin");
    // The mechanisms are created as children of this object, and it has to stay when the game
    // loads another scene.
    object.KeepAcrossLoads();
    Ravelin& ravelin = object.AddComponent<Ravelin>();
    // Must come before the steps below. GetLocalParameter reads through Running(), and
    // SetCrashReportKeys goes through Instance(), which would enter StartRavelin again if the
    // pointer were still null.
    state.instance = &ravelin;
    ravelin.LoadConfiguration();
    auto& interstitials = ravelin.CreateChild(InterstitialMechanism::ObjectName)
                              .AddComponent<InterstitialMechanism>();
    // The handle is stored before Initialize() runs, so Interstitials() already finds the
    // mechanism during that call. The rewarded mechanism below follows the same order.
    ravelin.interstitialMechanism_ = &interstitials;
    interstitials.Initialize();
    auto& rewarded =
        ravelin.CreateChild(RewardedMechanism::ObjectName).AddComponent<RewardedMechanism>();
    ravelin.rewardedMechanism_ = &rewarded;
    rewarded.Initialize();

    engine::PreferenceStore& prefs = running->Prefs();
    // A missing key reads as 1, which marks the first session; 0 is then written, so the next
    // start reads 0 and isFirstSession_ is left alone. ShouldWaitBeforeIS depends on this flag.
    if (prefs.GetInt(FirstSessionKey, 1) == 1) {
        ravelin.isFirstSession_ = true;
        prefs.SetInt(FirstSessionKey, 0);
    }
    // Brings back a permanent DisableAds from an earlier run. The default of 0 leaves ads on for
    // players without the key.
    if (prefs.GetInt(NoAdsKey, 0) == 1) ravelin.noAds_ = true;

    ravelin.whitelistMechanism_ =
        &ravelin.CreateChild(WhitelistMechanism::ObjectName).AddComponent<WhitelistMechanism>();
    ravelin.deviceRegionMechanism_ = &ravelin.CreateChild(DeviceRegionMechanism::ObjectName)
                                          .AddComponent<DeviceRegionMechanism>();
    ravelin.analyticsTracker_ =
        &ravelin.CreateChild(AnalyticsTracker::ObjectName).AddComponent<AnalyticsTracker>();
    // Needs the two ad mechanisms and analyticsTracker_ in place: it subscribes to the former and
    // its lambdas copy the tracker handle as it is now. Called earlier, they would copy an empty
    // handle and track nothing.
    ravelin.SetMechanismEvents();
    StartupTimeline::Mark("SDK started");

    // The framework may be up already, in which case the handler is run by hand. The subscription
    // is added either way, so a later initialization is handled too.
    if (tessary::Core::IsInitialized()) ravelin.OnCoreInitialization();
    ravelin.coreInitialized_ =
        tessary::Core::InitializationSucceeded().Add(&ravelin, &Ravelin::OnCoreInitialization);
    ravelin.coreDeinitialized_ =
        tessary::Core::WillDeinitialize().Add(&ravelin, &Ravelin::OnCoreDeinitialization);
}

engine::GameObject& Ravelin::CreateChild(const char* name) {
    // Parents the new object to the SDK's own object, which keeps the mechanisms together under
    // "Ravelin" in the scene.
    return GetEngine().CreateObject(name, &Owner());
}

void Ravelin::LoadConfiguration() {
    // Cleared first, so each failure path below leaves an empty map and GetLocalParameter then
    // answers with empty strings, not stale values.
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
    // A missing key is reported but does not stop the start. Each user copes later: InitAds, for
    // instance, turns ads off when "IronSource_id" is absent or empty.
    for (const char* key : VendorKeys) {
        if (!configuration_.contains(std::string_view(key)))
            tessary::Log::Warning(std::string("Ravelin :: local configuration lacks \"") + key +
                                  "\"");
    }
}

// Can run more than once per instance, directly from StartRavelin and again on each framework
// initialization. The subscriptions made here are therefore either removed and added again or
// guarded by their stored token.
void Ravelin::OnCoreInitialization() {
    tessary::Log::Info("Ravelin :: OnCoreInitialization");
    StartupTimeline::Mark("framework up");
    if (tessary::IConsentService* consent = Consent()) {
        // Removing the old token before adding keeps one subscription per instance; two would run
        // CheckAndInitProviders twice for each consent answer.
        consent->ConsentStatusChanged().Remove(consentChanged_);
        consentChanged_ =
            consent->ConsentStatusChanged().Add(this, &Ravelin::OnConsentStatusChanged);
    } else {
        tessary::Log::Error("Ravelin :: OnCoreInitialization :: no consent service; ads stay off");
    }
    if (tessary::IFirebaseRemoteConfigService* remote = RemoteConfigService()) {
        // When the service is already initialized its event may be past, so the handler is called
        // directly; otherwise it waits for the event, and the token test prevents a second
        // subscription.
        if (remote->IsRemoteConfigInitialized()) {
            tessary::Log::Info("Ravelin :: OnCoreInitialization :: IsRemoteConfigInitialized");
            OnFirebaseRemoteConfigInitializedSuccessfulEvent();
        } else if (!remoteInitialized_) {
            remoteInitialized_ = remote->FirebaseRemoteConfigInitializedSuccessful().Add(
                this, &Ravelin::OnFirebaseRemoteConfigInitializedSuccessfulEvent);
        }
    }
    // The mechanisms were made before the framework's services existed: their house-ad
    // settings follow remote configuration from now on.
    if (InterstitialMechanism* interstitials = Interstitials())
        interstitials->ConnectRemoteConfig();
    if (RewardedMechanism* rewarded = Rewarded()) rewarded->ConnectRemoteConfig();
    if (auto* crashReports = tessary::Core::GetService<tessary::IFirebaseCrashlyticsService>())
        SetCrashReportKeys(*crashReports);
    // Comes after the consent subscription, so an answer that is still open now will bring control
    // back here through OnConsentStatusChanged.
    CheckAndInitProviders();
    InitTesterGUI();
    if (auto* facebook = tessary::Core::GetService<tessary::IFacebookService>()) {
        // Same pattern as for remote configuration: handle it now if the SDK is ready, otherwise
        // subscribe once.
        if (facebook->IsSdkInitialized())
            OnFbInitComplete();
        else if (!fbInitialized_)
            fbInitialized_ = facebook->SdkInitialized().Add(this, &Ravelin::OnFbInitComplete);
    }
}

void Ravelin::OnCoreDeinitialization() {
    if (tessary::IConsentService* consent = Consent())
        consent->ConsentStatusChanged().Remove(consentChanged_);
    // The token is emptied along with the subscription, since the next OnCoreInitialization passes
    // it to Remove() before adding a new one.
    consentChanged_ = {};
}

// Reached from the event or by a direct call from OnCoreInitialization. It unsubscribes itself
// first, then requests the values; in the direct case the token is simply empty.
void Ravelin::OnFirebaseRemoteConfigInitializedSuccessfulEvent() {
    tessary::IFirebaseRemoteConfigService* remote = RemoteConfigService();
    if (!remote) return;
    remote->FirebaseRemoteConfigInitializedSuccessful().Remove(remoteInitialized_);
    remoteInitialized_ = {};
    tessary::Log::Info("Ravelin :: OnFirebaseRemoteConfigInitializedSuccessfulEvent");
    tessary::Log::Info("Ravelin :: FetchRemoteConfig");
    StartupTimeline::Mark("remote fetch");
    remote->FetchRemoteConfig();
}

void Ravelin::OnConsentStatusChanged(ConsentType type, ConsentStatus status) {
    StartupTimeline::Mark("consent answered: " + tessary::ToString(type) + " " +
                          std::string(tessary::ToString(status)));
    // Any consent type leads here, not just Analytics. The guards in CheckAndInitProviders make
    // the extra passes harmless to providers that have already started.
    CheckAndInitProviders();
}

// The gate between consent and the vendors, run once per framework start and again after each
// consent change. Attribution starts when Analytics is answered, Granted or Denied alike, and ads
// need attribution to exist. While the answer is Unknown, a pass still makes the banner mechanism
// but starts neither vendor.
void Ravelin::CheckAndInitProviders() {
    ++providerChecks_;
    tessary::IConsentService* consent = Consent();
    const ConsentStatus analytics =
        consent ? consent->GetConsentStatus(ConsentType::Analytics) : ConsentStatus::Unknown;
    if (analytics != ConsentStatus::Unknown && !appsFlyer_) InitAppsFlyer();
    // Looks the object up by name, so repeated passes keep a single banner mechanism.
    if (!GetEngine().FindObject(BannerMechanism::ObjectName, true)) InitBannerMechanism();
    // The counter limits this mark to the first pass; later passes with the answer still open add
    // nothing to the timeline.
    if (analytics == ConsentStatus::Unknown && providerChecks_ == 1)
        StartupTimeline::Mark("consent asked: waiting for the Analytics answer");

    // appsFlyer_ may have been set a few lines above, so one pass can start attribution and go
    // straight on to the ads.
    if (!adsInitialized_ && appsFlyer_) {
        // Settings are compared with the exact text "TRUE"; a lower-case "true" leaves the option
        // off. Without the option, or with the values already loaded, the ads go ahead at once.
        if (GetLocalParameter("initialize_after_remote_config") == "TRUE" && !RemoteConfigLoaded())
            WaitForRemoteConfig();
        else
            StartRoutine(WaitBeforeInitAdsProvider());
    }
    if (AnalyticsTracker* tracker = Tracker()) tracker->TrackNoTablet();
}

void Ravelin::InitAppsFlyer() {
    tessary::IConsentService* consent = Consent();
    AppsFlyerProvider& provider =
        CreateChild(AppsFlyerProvider::ObjectName).AddComponent<AppsFlyerProvider>();
    // Stored before Initialize(), so code reached from that call already finds the provider and a
    // further pass does not create another.
    appsFlyer_ = &provider;
    // Subscribed before Initialize(), so that conversion data arriving during that call is still
    // forwarded to the public list.
    conversionForward_ =
        provider.ReceivedConversionData.Add(this, &Ravelin::OnReceivedConversionData);
    // Has to be set before Initialize(), which starts with whatever consent is recorded here.
    // Denied does not prevent the start; the provider is created and told false.
    provider.hasGdprConsent =
        consent && consent->GetConsentStatus(ConsentType::Analytics) == ConsentStatus::Granted;
    provider.Initialize(GetLocalParameter("AppsFlyer_appId"),
                        GetLocalParameter("AppsFlyer_devKey"));
    // Delivers an id that the game passed to SetCustomUserId before the provider existed.
    if (customUserId_) provider.SetCustomUserId(*customUserId_);
    if (!provider.sdkStarted && !provider.HasConversionData)
        StartupTimeline::Mark("attribution waiting for the custom user id");
}

void Ravelin::OnReceivedConversionData() {
    AppsFlyerProvider* provider = appsFlyer_.Get();
    // The event itself carries no data; the map is read from the provider and passed by reference
    // to the public handlers. Without a map nothing is raised.
    if (!provider || !provider->ConversionData) return;
    const auto& event = State().receivedConversionData;
    if (!event.Empty()) event.Raise(*provider->ConversionData);
}

void Ravelin::WaitForRemoteConfig() {
    tessary::IFirebaseRemoteConfigService* remote = RemoteConfigService();
    // With no service there would be no event to end the wait, so the ads carry on without remote
    // values.
    if (!remote) {
        StartRoutine(WaitBeforeInitAdsProvider());
        return;
    }
    // Consent changes can bring CheckAndInitProviders here again while the wait is on; the token
    // keeps it to one pair of subscriptions.
    if (waitLoaded_) return;
    StartupTimeline::Mark("ads wait for remote configuration");
    waitLoaded_ =
        remote->RemoteConfigLoadingSucceeded().Add([this](const tessary::RemoteConfigMap&) {
            StartupTimeline::Mark("remote configuration loaded");
            StopWaitingForRemoteConfig();
        });
    // A failed load ends the wait as well: remote values are preferred but not required, and
    // GetParameter then falls back to the local ones.
    waitFailed_ = remote->RemoteConfigLoadingFailed().Add([this] {
        StartupTimeline::Mark("remote configuration failed");
        StopWaitingForRemoteConfig();
    });
}

void Ravelin::StopWaitingForRemoteConfig() {
    if (tessary::IFirebaseRemoteConfigService* remote = RemoteConfigService()) {
        remote->RemoteConfigLoadingSucceeded().Remove(waitLoaded_);
        remote->RemoteConfigLoadingFailed().Remove(waitFailed_);
    }
    // Both outcomes share this exit, so both subscriptions go as soon as one fires. Otherwise a
    // later load would start the routine once more.
    waitLoaded_ = waitFailed_ = {};
    StartRoutine(WaitBeforeInitAdsProvider());
}

// The last stage before InitAds. It may pause twice: for a fixed time in a first session, then,
// without a time limit in this routine, for conversion data.
engine::Routine Ravelin::WaitBeforeInitAdsProvider() {
    if (adsInitialized_) co_return;
    // Raised before the first co_await, so a second routine started during the waits ends at the
    // check above, and CheckAndInitProviders stops starting new ones.
    adsInitialized_ = true;
    co_await engine::EndOfFrame{};
    if (const std::optional<double> wait = ShouldWaitBeforeIS()) {
        StartupTimeline::Mark("first-session deep-link wait");
        co_await engine::WaitRealtime{*wait};
        StartupTimeline::Mark("first-session deep-link wait over");
    }
    // The handle is read after the waits, because the provider could have gone away while the
    // routine was suspended.
    AppsFlyerProvider* provider = appsFlyer_.Get();
    // Not limited to the first session. Data that arrived during the timed wait skips this branch;
    // otherwise InitAds becomes the handler and the routine is finished.
    if (GetLocalParameter("wait_for_deeplink") == "TRUE" && provider &&
        !provider->HasConversionData) {
        StartupTimeline::Mark("ads wait for conversion data");
        conversionToInitAds_ = provider->ReceivedConversionData.Add(this, &Ravelin::InitAds);
        co_return;
    }
    InitAds();
}

// Entered from the routine or from the conversion-data event. The steps run in order: mark
// complete, check the key, make the provider, give it consent and listeners, and initialize it
// last.
void Ravelin::InitAds() {
    // Drops the conversion subscription first, so further conversion data does not call InitAds
    // again. On the direct path the token is empty.
    if (AppsFlyerProvider* provider = appsFlyer_.Get())
        provider->ReceivedConversionData.Remove(conversionToInitAds_);
    conversionToInitAds_ = {};
    RavelinState& state = State();
    tessary::IConsentService* consent = Consent();
    // Without a consent service the method leaves before the flag is raised, so initialization
    // stays incomplete.
    if (!consent || state.initializationComplete) return;
    // Set before the event is raised: handlers that ask InitializationComplete() see true, and an
    // InitAds call made from one of them returns at the test above.
    state.initializationComplete = true;
    Raise(state.initializationStartEvent);

    const bool autoInterstitialCaching = GetLocalParameter("manual_interstitial_caching") != "TRUE";
    // Covers a missing key and an empty value, since GetLocalParameter gives "" for both. Handlers
    // of the start event have been called by then, although no provider will follow.
    if (GetLocalParameter("IronSource_id").empty()) {
        tessary::Log::Error(
            "Ravelin :: InitAds :: local configuration lacks \"IronSource_id\"; ads are off");
        StartupTimeline::Mark("InitializationComplete (ads off: no ad network key)");
        return;
    }
    engine::GameObject& object = CreateChild(IronSourceProvider::TypeName);
    IAdsProvider* provider = nullptr;
    if (state.adsProviderFactory) {
        // The factory receives a fresh child object to put its component on. It may return null,
        // which is handled below.
        provider = state.adsProviderFactory(object);
    } else {
        auto& ironSource = object.AddComponent<IronSourceProvider>();
        // The attribution id is handed over before Initialize(), while the provider has not
        // started yet.
        if (AppsFlyerProvider* attribution = appsFlyer_.Get())
            ironSource.SetAppsFlyerId(attribution->GetAppsFlyerId());
        provider = &ironSource;
        StartRoutine(MarkWhenAdNetworkReady(&ironSource));
    }
    if (!provider) {
        // No provider came back, so the child made for it is removed rather than left empty in the
        // scene.
        GetEngine().Destroy(&object);
        tessary::Log::Error("Ravelin :: InitAds :: no ads provider; ads are off");
        StartupTimeline::Mark("InitializationComplete (ads off: no provider)");
        return;
    }
    adsProvider_ = provider;
    // The interface pointer cannot tell whether its object still exists, so a handle to the same
    // object as a component is kept beside it. AdsProvider() tests that handle; for a provider
    // that is not an engine component the cast gives null and AdsProvider() answers null.
    adsProviderComponent_ = dynamic_cast<engine::Component*>(provider);
    // The ad network follows the PrivacyPolicy answer, whereas attribution follows Analytics.
    // Unknown is passed on as false.
    provider->SetConsent(consent->GetConsentStatus(ConsentType::PrivacyPolicy) ==
                         ConsentStatus::Granted);
    // Listeners and mechanisms are connected before Initialize(), so events the provider raises
    // while starting already have receivers.
    SetAdEvents();
    if (BannerMechanism* banner = BannerMechanism::Instance()) banner->SetAdsProvider(provider);
    if (InterstitialMechanism* interstitials = Interstitials())
        interstitials->SetAdsProvider(provider);
    if (RewardedMechanism* rewarded = Rewarded()) rewarded->SetAdsProvider(provider);
    StartupTimeline::Mark("ad network started");
    provider->Initialize(autoInterstitialCaching);
    StartupTimeline::Mark("InitializationComplete");
}

// Polls once a frame and exists for the timeline mark alone. The handle parameter lets the loop
// end when the provider is destroyed before it becomes ready; no mark is written then.
engine::Routine Ravelin::MarkWhenAdNetworkReady(engine::Handle<IronSourceProvider> provider) {
    while (provider && !provider.Get()->IronSourceInitialized()) co_await engine::NextFrame{};
    if (provider) StartupTimeline::Mark("ad network ready");
}

void Ravelin::SetAdEvents() {
    IAdsProvider& provider = *adsProvider_;
    RavelinState& state = State();
    // The lambda copies the handle, not a tracker pointer: each event looks the tracker up again,
    // and if it is gone the report is skipped while the public event is still raised.
    auto track = [handle = analyticsTracker_](auto&& report) {
        if (auto* tracker = static_cast<AnalyticsTracker*>(handle.Get())) report(*tracker);
    };
    provider.BannerShowEvent.Add([&state, track] {
        track([](AnalyticsTracker& t) { t.TrackDisplay(AdType::banner, ""); });
        Raise(state.bannerDisplayEvent);
    });
    provider.AdRevenueEvent.Add([appsFlyer = appsFlyer_](const ImpressionData& impression) {
        AppsFlyerProvider* attribution = appsFlyer.Get();
        // An impression without a revenue value is dropped rather than logged as zero.
        if (!attribution || !impression.revenue) return;
        attribution->LogAdRevenue(
            impression.adNetwork, "IronSource", *impression.revenue,
            {{"ad_format", impression.adUnit}, {"ad_unit_name", impression.instanceName}});
    });
}

// Wired when the mechanisms are made, not when the provider comes: house ads can serve before
// it, and the game must hear how they ended.
void Ravelin::SetMechanismEvents() {
    RavelinState& state = State();
    auto track = [handle = analyticsTracker_](auto&& report) {
        if (auto* tracker = static_cast<AnalyticsTracker*>(handle.Get())) report(*tracker);
    };
    if (InterstitialMechanism* interstitials = Interstitials()) {
        interstitials->InterstitialCloseEvent.Add(
            [&state] { Raise(state.interstitialCloseEvent); });
        // The tracker gets the placement, but the public list carries no arguments, so game
        // handlers do not learn which placement was shown.
        interstitials->InterstitialDisplayEvent.Add([&state, track](const std::string& placement) {
            track([&](AnalyticsTracker& t) { t.TrackDisplay(AdType::interstitial, placement); });
            Raise(state.interstitialDisplayEvent);
        });
        interstitials->InterstitialClickEvent.Add(
            [&state] { Raise(state.interstitialClickEvent); });
        interstitials->InterstitialFailEvent.Add([&state] { Raise(state.interstitialFailEvent); });
    }
    if (RewardedMechanism* rewarded = Rewarded()) {
        rewarded->VideoCachedSuccessfulEvent.Add(
            [track] { track([](AnalyticsTracker& t) { t.TrackFill(AdType::rewarded); }); });
        rewarded->VideoCanceledEvent.Add([&state, track] {
            Raise(state.videoCancelEvent);
            track([](AnalyticsTracker& t) { t.TrackFill(AdType::rewarded); });
        });
        rewarded->VideoClickEvent.Add([&state] { Raise(state.videoClickEvent); });
        rewarded->VideoSuccessEvent.Add([&state] { Raise(state.videoSuccessEvent); });
        rewarded->VideoFailEvent.Add([&state, track](const std::string& placement) {
            track([&](AnalyticsTracker& t) { t.TrackAdFailDelayed(AdType::rewarded, placement); });
            Raise(state.videoFailEvent);
        });
        rewarded->VideoDisplayEvent.Add([&state, track](const std::string& placement) {
            track([&](AnalyticsTracker& t) { t.TrackDisplay(AdType::rewarded, placement); });
            Raise(state.videoDisplayEvent);
        });
    }
}

void Ravelin::InitBannerMechanism() {
    auto& banner = CreateChild(BannerMechanism::ObjectName).AddComponent<BannerMechanism>();
    // The lambda captures nothing and finds the state when it fires, so it does not depend on this
    // component's lifetime.
    banner.BannerShown.Add([] { Raise(State().bannerDisplayEvent); });
    // Serves a banner made after InitAds has run; one made earlier gets the provider from InitAds
    // itself.
    if (adsProvider_) banner.SetAdsProvider(adsProvider_);
}

void Ravelin::InitTesterGUI() {
    tessary::IFirebaseRemoteConfigService* remote = RemoteConfigService();
    // Without the service the overlay stays off, as its switch is examined after a load. The token
    // test keeps repeated framework starts from subscribing twice.
    if (!remote || testerLoaded_) return;
    testerFailed_ = remote->RemoteConfigLoadingFailed().Add([this] { TesterGUIFetched(false); });
    testerLoaded_ = remote->RemoteConfigLoadingSucceeded().Add(
        [this](const tessary::RemoteConfigMap&) { TesterGUIFetched(true); });
}

// The first result, good or bad, ends both subscriptions, so one load attempt decides about the
// overlay.
void Ravelin::TesterGUIFetched(bool succeeded) {
    if (tessary::IFirebaseRemoteConfigService* remote = RemoteConfigService()) {
        remote->RemoteConfigLoadingFailed().Remove(testerFailed_);
        remote->RemoteConfigLoadingSucceeded().Remove(testerLoaded_);
    }
    // After a failed load the overlay is not created even if the local file says "TRUE". After a
    // good one, the remote value wins and the local one fills in when it is empty.
    if (!succeeded || GetParameter("TESTER_GUI_ON") != "TRUE") return;
    TesterGUI::Actions actions;
    actions.showRewarded = [](std::string_view placement) { ShowRewarded(placement); };
    actions.showInterstitial = [](std::string_view placement) { ShowInterstitial(placement); };
    actions.showBanner = [] { ShowBanner(); };
    actions.hideBanner = [] { HideBanner(); };
    actions.showFPSCounter = [](float x, float y) { ShowFPSCounter(x, y); };
    actions.hideFPSCounter = [] { HideFPSCounter(); };
    actions.subscribe = [](std::string_view list, std::function<void()> handler) {
        // The overlay names a list as text; an unknown name is ignored and the handler is dropped.
        if (Event* event = EventNamed(list)) event->Add(std::move(handler));
    };
    if (TesterGUI::Create(Owner(), std::move(actions))) StartupTimeline::Mark("tester overlay");
}

// Unsubscribes before raising, so one subscription leads to one FbInitComplete. When the SDK was
// ready beforehand, OnCoreInitialization calls this directly with an empty token.
void Ravelin::OnFbInitComplete() {
    if (auto* facebook = tessary::Core::GetService<tessary::IFacebookService>())
        facebook->SdkInitialized().Remove(fbInitialized_);
    fbInitialized_ = {};
    Raise(State().fbInitComplete);
}

void Ravelin::OnDestroy() {
    RavelinState& state = State();
    // Both fields change before the clean-up, so a static call made meanwhile sees no running SDK
    // and Instance() cannot build a new one.
    if (state.instance == this) state.instance = nullptr;
    state.wasDestroyed = true;
    tessary::Core::InitializationSucceeded().Remove(coreInitialized_);
    tessary::Core::WillDeinitialize().Remove(coreDeinitialized_);
    OnCoreDeinitialization();
    // These handlers are bound to this component, by method or by captured pointer, and would be
    // called on a destroyed object if they stayed in the services' lists. New subscriptions of
    // that kind need a matching Remove() here.
    if (tessary::IFirebaseRemoteConfigService* remote = RemoteConfigService()) {
        remote->FirebaseRemoteConfigInitializedSuccessful().Remove(remoteInitialized_);
        remote->RemoteConfigLoadingFailed().Remove(testerFailed_);
        remote->RemoteConfigLoadingSucceeded().Remove(testerLoaded_);
        remote->RemoteConfigLoadingSucceeded().Remove(waitLoaded_);
        remote->RemoteConfigLoadingFailed().Remove(waitFailed_);
    }
    if (auto* facebook = tessary::Core::GetService<tessary::IFacebookService>())
        facebook->SdkInitialized().Remove(fbInitialized_);
}

void Ravelin::OnApplicationPause(bool paused) {
    // Raised on the change from paused to running: the calls true, false give one event, and a
    // repeated false gives none.
    if (isPaused_ && !paused) Raise(State().backFromBackgroundEvent);
    isPaused_ = paused;
}

// ---- ads

IAdsProvider* Ravelin::AdsProvider() const {
    // The raw pointer is handed out only while the component handle is set, so callers get null
    // instead of a dangling provider.
    return adsProviderComponent_ ? adsProvider_ : nullptr;
}

AnalyticsTracker* Ravelin::Tracker() const {
    // The members are untyped component handles, hence the cast. It holds because StartRavelin
    // fills this handle with an AnalyticsTracker; the four accessors below rest on the same
    // pairing.
    return static_cast<AnalyticsTracker*>(analyticsTracker_.Get());
}

WhitelistMechanism* Ravelin::Whitelist() const {
    return static_cast<WhitelistMechanism*>(whitelistMechanism_.Get());
}

DeviceRegionMechanism* Ravelin::DeviceRegion() const {
    return static_cast<DeviceRegionMechanism*>(deviceRegionMechanism_.Get());
}

InterstitialMechanism* Ravelin::Interstitials() const {
    return static_cast<InterstitialMechanism*>(interstitialMechanism_.Get());
}

RewardedMechanism* Ravelin::Rewarded() const {
    return static_cast<RewardedMechanism*>(rewardedMechanism_.Get());
}

void Ravelin::ShowInterstitial(std::string_view placement) {
    Ravelin* ravelin = Running();
    if (!ravelin) return;
    CheckIfConsentDefined();
    InterstitialMechanism* mechanism = ravelin->Interstitials();
    // noAds_ stops interstitials and banners. ShowRewarded does not test it, so rewarded videos
    // remain available to players who turned ads off.
    if (ravelin->noAds_ || !mechanism) return;
    // The banner is told before the fullscreen ad opens, and only if one is ready. The show call
    // below is made in either case, leaving the mechanism to deal with an ad that is not ready.
    if (mechanism->IsInterstitialReady(placement))
        if (BannerMechanism* banner = BannerMechanism::Instance()) banner->FullscreenAdShowed();
    mechanism->ShowInterstitial(placement);
}

void Ravelin::ShowRewarded(std::string_view placement) {
    Ravelin* ravelin = Running();
    if (!ravelin) return;
    CheckIfConsentDefined();
    RewardedMechanism* mechanism = ravelin->Rewarded();
    if (!mechanism) return;
    // Asks with withCP set to true, so the banner hears of every kind of rewarded ad that this
    // readiness check accepts.
    if (mechanism->IsRewardedReady(placement, true))
        if (BannerMechanism* banner = BannerMechanism::Instance()) banner->FullscreenAdShowed();
    mechanism->ShowRewarded(placement);
}

bool Ravelin::IsInterstitialReady(std::string_view placement) {
    Ravelin* ravelin = Running();
    if (!ravelin) return false;
    CheckIfConsentDefined();
    InterstitialMechanism* mechanism = ravelin->Interstitials();
    return mechanism && mechanism->IsInterstitialReady(placement);
}

bool Ravelin::IsRewardedReady(std::string_view placement, bool withCP) {
    Ravelin* ravelin = Running();
    if (!ravelin) return false;
    CheckIfConsentDefined();
    RewardedMechanism* mechanism = ravelin->Rewarded();
    return mechanism && mechanism->IsRewardedReady(placement, withCP);
}

bool Ravelin::IsRewardedShowed() {
    Ravelin* ravelin = Running();
    RewardedMechanism* mechanism = ravelin ? ravelin->Rewarded() : nullptr;
    return mechanism && mechanism->IsRewardedShowed();
}

void Ravelin::ShowBanner() {
    Ravelin* ravelin = Running();
    if (!ravelin) return;
    CheckIfConsentDefined();
    BannerMechanism* banner = BannerMechanism::Instance();
    if (ravelin->noAds_ || !banner) return;
    banner->ShowBanner();
}

void Ravelin::HideBanner() {
    Ravelin* ravelin = Running();
    if (!ravelin) return;
    BannerMechanism* banner = BannerMechanism::Instance();
    if (ravelin->noAds_ || !banner) return;
    banner->HideBanner(true);
}

void Ravelin::StartCachingInterstitial() {
    Ravelin* ravelin = Running();
    // With ads disabled nothing is cached. This call matters when "manual_interstitial_caching" is
    // "TRUE", as InitAds then starts the provider without automatic caching.
    if (!ravelin || ravelin->noAds_) return;
    if (InterstitialMechanism* mechanism = ravelin->Interstitials())
        mechanism->StartCachingInterstitial();
}

void Ravelin::DisableAds(bool pernament) {
    // Uses Instance(), not Running(), so a call made before the start creates the SDK and the
    // choice is not lost.
    Ravelin* ravelin = Instance();
    if (!ravelin) return;
    // The permanent form is stored and read again by StartRavelin; the other form lasts as long as
    // this instance.
    if (pernament) ravelin->GetEngine().Prefs().SetInt(NoAdsKey, 1);
    ravelin->noAds_ = true;
}

void Ravelin::TrackNoRewardedVideo(std::string_view placement) {
    Ravelin* ravelin = Running();
    if (!ravelin) return;
    if (AnalyticsTracker* tracker = ravelin->Tracker())
        tracker->TrackAdFailDelayed(AdType::rewarded, placement);
}

// ---- settings

std::optional<double> Ravelin::ShouldWaitBeforeIS() const {
    // No value means no timed wait at all, which differs from a configured wait of 0: that one
    // still goes through WaitRealtime.
    if (!isFirstSession_) return std::nullopt;
    auto flag = configuration_.find(std::string_view("wait_for_deeplink"));
    if (flag == configuration_.end() || flag->second != "TRUE") return std::nullopt;
    // Two spellings of the key are accepted, and the first one found decides even if its text is
    // unusable: "abc" under the first and "3" under the second give 6.0.
    for (const char* key : {"deeplink_wait_time", "deepling_wait_time"}) {
        auto it = configuration_.find(std::string_view(key));
        if (it != configuration_.end()) return WaitSeconds(it->second);
    }
    return DefaultDeeplinkWait;
}

// An unknown key, values not loaded and an empty remote value all come back as "", so callers
// cannot tell them apart.
std::string Ravelin::GetRemoteParameter(std::string_view key) {
    RavelinState& state = State();
    const std::map<std::string, std::string>* values =
        state.remoteValues ? state.remoteValues() : ServiceRemoteValues();
    if (!values) return {};
    auto it = values->find(std::string(key));
    return it == values->end() ? std::string() : it->second;
}

std::string Ravelin::GetLocalParameter(std::string_view key) {
    Ravelin* ravelin = Running();
    if (!ravelin) return {};
    auto it = ravelin->configuration_.find(key);
    return it == ravelin->configuration_.end() ? std::string() : it->second;
}

std::string Ravelin::GetParameter(std::string_view key) {
    std::string remote = GetRemoteParameter(key);
    // An empty remote value does not override: remote "" with local "TRUE" gives "TRUE", while
    // remote "FALSE" with local "TRUE" gives "FALSE".
    return remote.empty() ? GetLocalParameter(key) : remote;
}

std::string Ravelin::GetAppId() {
    return GetLocalParameter("appId");
}

void Ravelin::SetCustomUserId(std::string_view customUserId) {
    Ravelin* ravelin = Instance();
    if (!ravelin) return;
    // Kept even when a provider exists, because attribution may start much later, after the
    // consent answer; InitAppsFlyer then picks the id up from here.
    ravelin->customUserId_ = std::string(customUserId);
    if (AppsFlyerProvider* provider = ravelin->AppsFlyer()) provider->SetCustomUserId(customUserId);
}

void Ravelin::SetReviewMode(bool reviewMode) {
    Ravelin* ravelin = Running();
    if (!ravelin || !reviewMode || ravelin->reviewPopupShowed_) return;
    // The prompt is on unless switched off: a missing setting becomes "" and passes, while "false"
    // and "False" both become "FALSE" and stop it. This return comes before the flag is set, so a
    // later call can still show the prompt.
    if (Upper(GetParameter("RAVELIN_SHOW_IDFA_POPUP")) == "FALSE") return;
    // Set before the task starts, so the prompt is requested at most once per instance.
    ravelin->reviewPopupShowed_ = true;
    tessary::Forget(ShowIdfaPopupInReview());
}

tessary::Task<void> Ravelin::ShowConsent() {
    // Without a running SDK or a consent service the task completes at once and asks nothing. The
    // answers are not returned; they reach the SDK through OnConsentStatusChanged.
    tessary::IConsentService* consent = Running() ? Consent() : nullptr;
    if (!consent) co_return;
    static_cast<void>(
        co_await consent->AskForConsentAsync(ConsentType::PrivacyPolicy | ConsentType::Analytics));
}

std::string Ravelin::GetDeviceRegion() {
    Ravelin* ravelin = Running();
    DeviceRegionMechanism* region = ravelin ? ravelin->DeviceRegion() : nullptr;
    return region ? region->GetCountryCode() : std::string();
}

void Ravelin::ShowWifiSettings() {
    if (Ravelin* ravelin = Running())
        if (WhitelistMechanism* whitelist = ravelin->Whitelist())
            whitelist->StartActivity("android.settings.WIFI_SETTINGS");
}

void Ravelin::ShowFPSCounter(float x, float y) {
    Ravelin* ravelin = Running();
    // One counter at a time: a second call is ignored while the first counter exists, even with
    // other coordinates.
    if (!ravelin || ravelin->fpsCounterGO_) return;
    ravelin->fpsCounterGO_ = &FPSCounter::Create(ravelin->GetEngine(), x, y);
}

void Ravelin::HideFPSCounter() {
    Ravelin* ravelin = Running();
    if (!ravelin) return;
    if (engine::GameObject* counter = ravelin->fpsCounterGO_.Get())
        ravelin->GetEngine().Destroy(counter);
    // Cleared right away, so the next ShowFPSCounter makes a new counter without depending on when
    // the engine removes the old object.
    ravelin->fpsCounterGO_ = {};
}

void Ravelin::SetCrashReportKeys(tessary::IFirebaseCrashlyticsService& crashReports) {
    Ravelin* ravelin = Instance();
    if (!ravelin) return;
    crashReports.SetCustomKey("Ravelin Version", RavelinVersion);
    // The loop keeps the returned vector alive until it ends, so the views passed as values stay
    // valid during each call. Setting the version key first places it ahead of the module rows.
    for (const auto& [module, value] :
         QuilpCoreModules::Modules(ravelin->GetEngine().App().Identifier()))
        crashReports.SetCustomKey(module, std::string_view(value));
}

// ---- callback lists

Ravelin::Event& Ravelin::InitializationStartEvent() {
    return State().initializationStartEvent;
}
Ravelin::Event& Ravelin::InterstitialDisplayEvent() {
    return State().interstitialDisplayEvent;
}
Ravelin::Event& Ravelin::InterstitialCloseEvent() {
    return State().interstitialCloseEvent;
}
Ravelin::Event& Ravelin::InterstitialClickEvent() {
    return State().interstitialClickEvent;
}
Ravelin::Event& Ravelin::InterstitialFailEvent() {
    return State().interstitialFailEvent;
}
Ravelin::Event& Ravelin::VideoDisplayEvent() {
    return State().videoDisplayEvent;
}
Ravelin::Event& Ravelin::VideoSuccessEvent() {
    return State().videoSuccessEvent;
}
Ravelin::Event& Ravelin::VideoCancelEvent() {
    return State().videoCancelEvent;
}
Ravelin::Event& Ravelin::VideoClickEvent() {
    return State().videoClickEvent;
}
Ravelin::Event& Ravelin::VideoFailEvent() {
    return State().videoFailEvent;
}
Ravelin::Event& Ravelin::BannerDisplayEvent() {
    return State().bannerDisplayEvent;
}
engine::ConcurrentCallbackList<const ConversionDataMap&>& Ravelin::ReceivedConversionData() {
    return State().receivedConversionData;
}
Ravelin::Event& Ravelin::BackFromBackgroundEvent() {
    return State().backFromBackgroundEvent;
}
Ravelin::Event& Ravelin::FbInitComplete() {
    return State().fbInitComplete;
}
Ravelin::Event& Ravelin::LoginInGCSuccessfullEvent() {
    return State().loginInGCSuccessfullEvent;
}
Ravelin::Event& Ravelin::LoginInGCFailEvent() {
    return State().loginInGCFailEvent;
}
Ravelin::Event& Ravelin::LoggedOutGC() {
    return State().loggedOutGC;
}

// Matches the name exactly, including case, and returns a pointer into the engine's state.
// ReceivedConversionData is not in the table because its handlers take a map and its list has a
// different type. A new list without arguments needs a row here before the tester overlay can
// subscribe to it.
Ravelin::Event* Ravelin::EventNamed(std::string_view name) {
    RavelinState& s = State();
    const std::pair<std::string_view, Event*> lists[] = {
        {"InitializationStartEvent", &s.initializationStartEvent},
        {"InterstitialDisplayEvent", &s.interstitialDisplayEvent},
        {"InterstitialCloseEvent", &s.interstitialCloseEvent},
        {"InterstitialClickEvent", &s.interstitialClickEvent},
        {"InterstitialFailEvent", &s.interstitialFailEvent},
        {"VideoDisplayEvent", &s.videoDisplayEvent},
        {"VideoSuccessEvent", &s.videoSuccessEvent},
        {"VideoCancelEvent", &s.videoCancelEvent},
        {"VideoClickEvent", &s.videoClickEvent},
        {"VideoFailEvent", &s.videoFailEvent},
        {"BannerDisplayEvent", &s.bannerDisplayEvent},
        {"BackFromBackgroundEvent", &s.backFromBackgroundEvent},
        {"FbInitComplete", &s.fbInitComplete},
        {"LoginInGCSuccessfullEvent", &s.loginInGCSuccessfullEvent},
        {"LoginInGCFailEvent", &s.loginInGCFailEvent},
        {"LoggedOutGC", &s.loggedOutGC},
    };
    for (const auto& [listName, event] : lists)
        if (listName == name) return event;
    return nullptr;
}

// ---- seams

void Ravelin::SetRemoteValuesSource(RemoteValuesSource source) {
    // The source is asked on each lookup, so a change takes effect with the next parameter read;
    // an empty function hands lookups back to the service.
    State().remoteValues = std::move(source);
}

void Ravelin::SetAdsProviderFactory(AdsProviderFactory factory) {
    // Read once, inside InitAds, so it has to be installed before ads start; setting it later does
    // not replace a provider already created.
    State().adsProviderFactory = std::move(factory);
}

}  // namespace ravelin
