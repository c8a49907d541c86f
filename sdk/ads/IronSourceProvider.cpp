/*
 * Drives the ad network for interstitials, rewarded videos and banners, and turns its callbacks
 * into the events the mechanisms subscribe to. Initialize sends settings and consent, installs the
 * listener and starts the network; interstitial and rewarded calls are refused until
 * OnInitializationComplete has set ironSourceInitialized, while a banner request is kept and
 * retried. Network callbacks pass through Relay to the main thread, where they update the flags
 * that the show and load methods read. Those flags keep one interstitial show at a time and hold
 * back repeated loads. Failed interstitial and banner loads are tried again from here.
 */
#include "sdk/ads/IronSourceProvider.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "analytics/IFirebaseService.h"
#include "engine/core/Engine.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "framework/threading/ThreadUtility.h"
#include "platform/device/Device.h"
#include "privacy/consent/IConsentService.h"
#include "sdk/Ravelin.h"
#include "sdk/revenue/AdImpressionTracker.h"

namespace ravelin {

using tessary::Log;

// Callbacks queued on the main thread reach the provider only while it exists.
struct IronSourceProvider::Alive {
    // Set by the constructor and nulled by OnDestroy and the destructor. Queued closures share
    // ownership of this block, so they can still read it after the provider is gone.
    IronSourceProvider* provider = nullptr;
};

namespace {

std::string UpperInvariant(std::string text) {
    // The cast to unsigned char is required: std::toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A missing key and a value that is not a string both give an empty string, so get never throws a
// type error here.
std::string TextOf(const nlohmann::json& data, const char* key) {
    auto it = data.find(key);
    return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

IronSourceProvider::IronSourceProvider() : alive_(std::make_shared<Alive>()) {
    alive_->provider = this;
}

IronSourceProvider::~IronSourceProvider() {
    alive_->provider = nullptr;
}

platform::AdNetworkSandbox& IronSourceProvider::Network() const {
    return platform::Device::Of(GetEngine()).AdNetwork();
}

// The delay doubles every two attempts: attempt 1 gives 2^0.5, about 1.41 s, attempt 2 gives 2 s,
// attempt 4 gives 4 s and attempt 10 gives 32 s.
double IronSourceProvider::RetryDelaySeconds(float attempt) {
    return std::pow(2.0, static_cast<double>(attempt) * 0.5);
}

template <class... Args>
std::function<void(Args...)> IronSourceProvider::Relay(
    void (IronSourceProvider::*method)(Args...)) {
    // Arguments are stored as decayed copies, because a reference handed over by the network may
    // be dead by the time the main thread runs the closure.
    return [alive = alive_, method](Args... args) {
        tessary::ThreadUtility::ExecuteOnMainThread(
            [alive, method, ... values = std::decay_t<Args>(args)] {
                // The test is made when the closure runs, not when it is queued, so a provider
                // destroyed in between is simply skipped.
                if (alive->provider) (alive->provider->*method)(values...);
            });
    };
}

void IronSourceProvider::SubscribeNetwork() {
    platform::AdNetworkSandbox::Listener l;
    l.onInitializationComplete = Relay(&IronSourceProvider::OnInitializationComplete);
    l.onImpressionDataReady = Relay(&IronSourceProvider::OnImpressionDataReady);
    l.onInterstitialReady = Relay(&IronSourceProvider::OnInterstitialReady);
    l.onInterstitialLoadFailed = Relay(&IronSourceProvider::OnInterstitialLoadFailed);
    l.onInterstitialOpened = Relay(&IronSourceProvider::OnInterstitialOpened);
    l.onInterstitialShowSucceeded = Relay(&IronSourceProvider::OnInterstitialShowSucceeded);
    l.onInterstitialShowFailed = Relay(&IronSourceProvider::OnInterstitialShowFailed);
    l.onInterstitialClicked = Relay(&IronSourceProvider::OnInterstitialClicked);
    l.onInterstitialClosed = Relay(&IronSourceProvider::OnInterstitialClosed);
    l.onRewardedAvailabilityChanged = Relay(&IronSourceProvider::OnRewardedAvailabilityChanged);
    l.onRewardedOpened = Relay(&IronSourceProvider::OnRewardedOpened);
    l.onRewardedStarted = Relay(&IronSourceProvider::OnRewardedStarted);
    l.onRewardedEnded = Relay(&IronSourceProvider::OnRewardedEnded);
    l.onRewardedRewarded = Relay(&IronSourceProvider::OnRewardedRewarded);
    l.onRewardedShowFailed = Relay(&IronSourceProvider::OnRewardedShowFailed);
    l.onRewardedClosed = Relay(&IronSourceProvider::OnRewardedClosed);
    l.onBannerLoaded = Relay(&IronSourceProvider::OnBannerLoaded);
    l.onBannerLoadFailed = Relay(&IronSourceProvider::OnBannerLoadFailed);
    l.onBannerClicked = Relay(&IronSourceProvider::OnBannerClicked);
    l.onBannerScreenPresented = Relay(&IronSourceProvider::OnBannerScreenPresented);
    l.onBannerScreenDismissed = Relay(&IronSourceProvider::OnBannerScreenDismissed);
    l.onBannerLeftApplication = Relay(&IronSourceProvider::OnBannerLeftApplication);
    l.onSegmentReceived = Relay(&IronSourceProvider::OnSegmentReceived);
    Network().SetListener(std::move(l));
}

void IronSourceProvider::OnDestroy() {
    // Nulled before the listener is replaced, so callbacks already queued for the main thread do
    // nothing from here on.
    alive_->provider = nullptr;
    // FindState may give null, in which case there is no listener to remove. Otherwise an empty
    // listener takes the place of the relays.
    if (auto* device = GetEngine().FindState<platform::Device>())
        device->AdNetwork().SetListener({});
}

void IronSourceProvider::OnApplicationPause(bool paused) {
    Network().OnApplicationPause(paused);
}

// ---- start

void IronSourceProvider::SetConsent(bool hasConsent) {
    // Only stored here. Initialize passes it to the network through ChangeConsent, so a later call
    // does not reach the network by itself.
    consent = hasConsent;
}

void IronSourceProvider::Initialize(bool autoInterstitialCaching) {
    Log::Info("START Init IronSource");
    interstitialCaching = autoInterstitialCaching;
    platform::AdNetworkSandbox& network = Network();
    const std::string appKey = Ravelin::GetLocalParameter("IronSource_id");
    network.AdQualityStart(appKey);
    AdImpressionTracker::Attach(*this, Owner());
    network.SetSegment(BuildSegment());
    network.SetClientSideCallbacks(true);
    // The listener goes in before Init, so the completion callback cannot be missed; interstitial
    // loading depends on it.
    SubscribeNetwork();
    // No banner can exist yet; a show asked for earlier stays wanted.
    isBannerVisible = false;
    isBannerCached = false;
    isBannerCaching = false;
    // Consent and the metadata below are handed over before Init, so the network starts with them
    // already set.
    ChangeConsent(consent);
    network.SetUserId(appsFlyerId_);
    // Letter case is ignored: "true", "True" and "TRUE" all switch the test suite on.
    if (UpperInvariant(Ravelin::GetParameter("IS_TEST_SUITE_ON")) == "TRUE")
        network.SetMetaData("is_test_suite", "enable");
    network.ShouldTrackNetworkState(true);
    network.Init(appKey);
    Log::Info("END Init IronSource");
}

void IronSourceProvider::ChangeConsent(bool hasConsent) {
    platform::Device& device = platform::Device::Of(GetEngine());
    if (hasConsent) {
        device.Record().Append(
            "audience-network", "setDataProcessingOptions",
            {{"options", nlohmann::json::array()}, {"country", 0}, {"state", 0}});
    }
    device.AdNetwork().AdQualitySetUserConsent(hasConsent);
    device.AdNetwork().SetConsent(hasConsent);
    // The flag is the opposite of the consent: consent given sends "false", consent refused sends
    // "true".
    device.AdNetwork().SetMetaData("do_not_sell", hasConsent ? "false" : "true");
}

nlohmann::json IronSourceProvider::BuildSegment() const {
    nlohmann::json custom = nlohmann::json::object();
    for (const char* n : {"1", "2", "3"}) {
        const std::string name = Ravelin::GetParameter(std::string(CustomSegmentNamePrefix) + n);
        const std::string value = Ravelin::GetParameter(std::string(CustomSegmentValuePrefix) + n);
        // A pair counts only when both its name and its value are filled in. The pairs are
        // independent, so an empty second one does not stop the third.
        if (!name.empty() && !value.empty()) custom[name] = value;
    }
    // Written after the custom pairs, so a custom parameter with this same name is overwritten.
    // The same holds for AdSource below.
    custom["RAMMemory"] =
        std::to_string(platform::Device::Of(GetEngine()).Settings().device.memoryMb);
    engine::PreferenceStore& prefs = GetEngine().Prefs();
    if (prefs.HasKey(AdSourceKey)) {
        std::string source = prefs.GetString(AdSourceKey);
        // Separators are removed and letter case is kept: "My-ad_source 1" becomes "Myadsource1".
        std::erase_if(source, [](char c) { return c == '-' || c == '_' || c == ' '; });
        custom["AdSource"] = source;
    }
    // Either stored flag is enough to mark the user as paying; a flag that was never stored reads
    // as 0.
    const bool paying =
        prefs.GetInt(HavePurchaseKey, 0) == 1 || prefs.GetInt(HaveSubscriptionKey, 0) == 1;
    return {{"customParameters", custom}, {"paying", paying}};
}

void IronSourceProvider::OnSegmentReceived(const std::string& segment) {
    Log::InfoFormat("IronSourceProvider :: onSegmentReceivedEvent :: {0}", segment);
}

void IronSourceProvider::OnInitializationComplete() {
    Log::Info("IronSourceProvider :: CompleteIronSourceInitialization");
    // Must be set before the load below is due, since LoadInterstitial returns at once while it is
    // false.
    ironSourceInitialized = true;
    if (interstitialCaching) StartRoutine(AtEndOfFrame([this] { LoadInterstitial(); }));
}

// ---- helpers

engine::Routine IronSourceProvider::AtEndOfFrame(std::function<void()> action) {
    // The action is a by-value parameter, so the coroutine keeps its own copy while suspended and
    // the caller's lambda may go out of scope.
    co_await engine::EndOfFrame{};
    action();
}

engine::Routine IronSourceProvider::AfterRealtime(double seconds, std::function<void()> action) {
    co_await engine::WaitRealtime{seconds};
    action();
}

// A key that was never stored counts as 0. The negative delta lets a failed show take back its
// earlier count.
void IronSourceProvider::AddToCounter(const char* key, int delta) const {
    engine::PreferenceStore& prefs = GetEngine().Prefs();
    prefs.SetInt(key, prefs.GetInt(key, 0) + delta);
}

// Only warns; the ad call goes on. A missing consent service is treated like consent that was not
// granted.
void IronSourceProvider::WarnWithoutAdvertisingConsent() const {
    auto* service = tessary::Core::GetService<tessary::IConsentService>();
    if (!service || service->GetConsentStatus(tessary::ConsentType::AdvertisingIdentifier) !=
                        tessary::ConsentStatus::Granted)
        Log::Warning("Advertising identifier consent not granted!");
}

// The common gate of the interstitial operations. The consent warning comes after the
// initialisation test, so early calls fail without logging it.
bool IronSourceProvider::CheckInterstitialCall() const {
    if (!ironSourceInitialized) return false;
    WarnWithoutAdvertisingConsent();
    return true;
}

// ---- interstitial

void IronSourceProvider::LoadInterstitial() {
    if (!CheckInterstitialCall()) return;
    const double now = GetEngine().GetTime().RealtimeSinceStartup();
    // An unanswered request blocks further ones only for ResetAdsCacheTime seconds. After that a
    // new one is sent, so a lost answer cannot stop loading for good.
    if (whileCachingInterstitial && now - lastInterstitialCacheTime < ResetAdsCacheTime) return;
    Log::Info("IronSourceProvider :: LoadInterstitial");
    GetInterstitialRequestEvent();
    whileCachingInterstitial = true;
    lastInterstitialCacheTime = now;
    Network().LoadInterstitial();
}

void IronSourceProvider::OnInterstitialReady() {
    // A success ends the series of failures, so the next failure starts again at the shortest
    // delay.
    retryInterstitialAttempt = 0;
    whileCachingInterstitial = false;
    InterstitialCachedSuccessfulEvent();
}

void IronSourceProvider::OnInterstitialLoadFailed(const std::string& error) {
    Log::Info("IronSourceProvider :: OnInterstitialAdLoadFailed :: " + error);
    // Cleared before the retry is scheduled; otherwise LoadInterstitial could take the failed
    // request for one still running and refuse.
    whileCachingInterstitial = false;
    InterstitialCachedFailEvent();
    // Raised before the delay is computed, so the first failure waits for attempt 1, about 1.41 s,
    // and the second 2 s.
    retryInterstitialAttempt += 1;
    StartRoutine(
        AfterRealtime(RetryDelaySeconds(retryInterstitialAttempt), [this] { LoadInterstitial(); }));
}

bool IronSourceProvider::IsInterstitialReady(std::string_view placement) {
    if (!CheckInterstitialCall()) return false;
    const bool ready = Network().IsInterstitialReady();
    // The query has a side effect: polling it keeps an interstitial loading. A ready ad on a
    // capped placement gives false without a load.
    if (!ready) LoadInterstitial();
    return ready && !Network().IsInterstitialPlacementCapped(std::string(placement));
}

void IronSourceProvider::StartCachingInterstitial() {
    if (!CheckInterstitialCall()) return;
    if (!Network().IsInterstitialReady()) LoadInterstitial();
}

void IronSourceProvider::ShowAdWithLocation(std::string_view placement) {
    // isAdShow stays true from the show request until the network reports a close or a failure,
    // which blocks a second show in between.
    if (!CheckInterstitialCall() || isAdShow) return;
    const std::string where(placement);
    // A show refused here raises neither AdFailEvent nor EndOfAdEvent, as isAdShow was never set.
    if (Network().IsInterstitialPlacementCapped(where) || !Network().IsInterstitialReady()) {
        LoadInterstitial();
        return;
    }
    // Remembered because the network's opened callback carries no placement, and
    // InterstitialDisplayEvent needs one.
    lastInterstitialPlacement = where;
    isAdShow = true;
    Network().ShowInterstitial(where);
}

void IronSourceProvider::OnInterstitialOpened() {
    InterstitialDisplayEvent(lastInterstitialPlacement);
}

void IronSourceProvider::OnInterstitialClicked() {
    Log::Info("IronSourceProvider :: OnInterstitialAdClicked");
    InterstitialClickedEvent();
}

void IronSourceProvider::OnInterstitialShowSucceeded() {
    Log::Info("IronSourceProvider :: OnInterstitialAdShowSucceeded");
}

void IronSourceProvider::OnInterstitialClosed() {
    Log::Info("IronSourceProvider :: OnInterstitialAdClosed");
    // Close and show failure both test and clear this flag, so whichever comes first ends the show
    // and the other is dropped.
    if (!isAdShow) return;
    // Cleared before the event, so a subscriber asking for another interstitial is not turned away
    // by the show that just ended.
    isAdShow = false;
    EndOfAdEvent();
    LoadInterstitial();
}

void IronSourceProvider::OnInterstitialShowFailed(const std::string& error) {
    Log::Info("IronSourceProvider :: OnInterstitialAdShowFailed :: " + error);
    if (!isAdShow) return;
    isAdShow = false;
    AdFailEvent();
    LoadInterstitial();
}

// ---- rewarded video

bool IronSourceProvider::IsVideoAvailable(std::string_view placement) {
    // The initialisation test comes first, so the network is not queried before it is ready.
    return ironSourceInitialized && Network().IsRewardedVideoAvailable() &&
           !Network().IsRewardedVideoPlacementCapped(std::string(placement));
}

void IronSourceProvider::ShowVideo(std::string_view placement) {
    const std::string where(placement);
    Log::Info("IronSourceProvider :: ShowVideoForCoin :: " + where);
    // Stored even when the show is refused below. The opened and show-failed callbacks take their
    // placement from here.
    lastRewardedPlacement = where;
    if (IsVideoAvailable(where)) {
        isVideoShowed = true;
        GetVideoRequestEvent();
        // Reset before the network is asked, so a reward from an earlier video cannot count for
        // this one.
        wasRewarded = false;
        // Counted at the request, not at the display; OnRewardedShowFailed takes it back. A stored
        // 5 becomes 6 here and returns to 5 on failure.
        AddToCounter(ShowedVideoKey, 1);
        Network().ShowRewardedVideo(where);
        Log::Info("IronSourceProvider :: showRewardedVideo OK");
        return;
    }
    Log::Info("IronSourceProvider :: showRewardedVideo FAIL");
    // Delayed to the end of the frame, so ShowVideo returns before subscribers hear of the
    // failure. The closure owns its copy of the placement, as another ShowVideo may change
    // lastRewardedPlacement first.
    StartRoutine(AtEndOfFrame([this, where] { VideoFailEvent(where); }));
}

void IronSourceProvider::OnRewardedOpened() {
    Log::Info("IronSourceProvider :: RewardedVideoAdOpenedEvent");
    VideoDisplayEvent(lastRewardedPlacement);
}

void IronSourceProvider::OnRewardedRewarded(const std::string& placement) {
    Log::Info("IronSourceProvider :: RewardedVideoAdRewardedEvent :: " + placement);
    // Only notes the reward. OnRewardedClosed later picks the success or the cancel event from it.
    wasRewarded = true;
}

void IronSourceProvider::OnRewardedClosed() {
    Log::Info("IronSourceProvider :: RewardedVideoAdClosedEvent");
    // Drops at once, so IsVideoShowed is already false during the second before the outcome event.
    isVideoShowed = false;
    // The reward may be reported after the close: the outcome is decided a second later.
    StartRoutine(AfterRealtime(1.0, [this] {
        if (wasRewarded) {
            VideoSuccessEvent();
            return;
        }
        AddToCounter(CanceledVideoKey, 1);
        VideoCanceledEvent();
    }));
}

void IronSourceProvider::OnRewardedShowFailed(const std::string& error) {
    Log::Info("IronSourceProvider :: VideoFailEvent");
    (void)error;
    isVideoShowed = false;
    // Undoes the count made in ShowVideo, so the counter leaves out videos that failed to show.
    AddToCounter(ShowedVideoKey, -1);
    StartRoutine(AtEndOfFrame([this] { VideoFailEvent(lastRewardedPlacement); }));
}

void IronSourceProvider::OnRewardedAvailabilityChanged(bool available) {
    Log::Info(std::string("IronSourceProvider :: VideoAvailabilityChangedEvent :: ") +
              (available ? "True" : "False"));
    if (available)
        VideoCachedSuccessfulEvent();
    else
        VideoCachedFailEvent();
}

void IronSourceProvider::OnRewardedStarted() {
    Log::Info("IronSourceProvider :: VideoStartEvent");
}

void IronSourceProvider::OnRewardedEnded() {
    Log::Info("IronSourceProvider :: VideoEndEvent");
}

// ---- banner

void IronSourceProvider::ShowBanner() {
    WarnWithoutAdvertisingConsent();
    const double now = GetEngine().GetTime().RealtimeSinceStartup();
    // A load without an answer for ResetAdsCacheTime seconds is given up, which lets the code
    // below start a new one.
    if (isBannerCaching && now - lastBannerCacheTime >= ResetAdsCacheTime) isBannerCaching = false;
    // Records the wish before any loading. OnBannerLoaded reads it to choose between showing and
    // hiding, and OnBannerLoadFailed to decide on a retry.
    bannerShowed = true;
    if (isBannerCached) {
        isBannerVisible = true;
        BannerShowEvent();
        Network().DisplayBanner();
        return;
    }
    if (!isBannerCaching) LoadBanner();
}

void IronSourceProvider::LoadBanner() {
    if (!ironSourceInitialized) {
        // Before initialisation the load is tried again each second. The pending flag keeps this
        // to one timer, however often ShowBanner is called.
        if (!bannerRetryPending_) {
            bannerRetryPending_ = true;
            StartRoutine(AfterRealtime(1.0, [this] {
                bannerRetryPending_ = false;
                // Checked again after the wait, since another call may have loaded a banner or
                // begun to load one in the meantime.
                if (!isBannerCached && !isBannerCaching) LoadBanner();
            }));
        }
        return;
    }
    isBannerCaching = true;
    isBannerCached = false;
    lastBannerCacheTime = GetEngine().GetTime().RealtimeSinceStartup();
    Network().LoadBanner();
}

void IronSourceProvider::OnBannerLoaded() {
    Log::Info("IronSourceProvider :: OnBannerAdLoaded");
    // Must be true before HideBanner is called below, as that method returns early when no banner
    // is cached.
    isBannerCached = true;
    isBannerVisible = true;
    isBannerCaching = false;
    // The banner was hidden while it was loading: it stays cached but out of sight, and the next
    // ShowBanner can display it without a new load.
    if (!bannerShowed) {
        HideBanner();
        return;
    }
    Network().DisplayBanner();
    BannerShowEvent();
}

void IronSourceProvider::OnBannerLoadFailed(const std::string& error) {
    Log::Info("IronSourceProvider :: OnBannerAdLoadFailed :: " + error);
    Network().DestroyBanner();
    isBannerCaching = false;
    BannerIsNotShownEvent();
    // The wish is tested now and again at the end of the frame, because a BannerIsNotShownEvent
    // subscriber or other code may hide the banner or start a load before then.
    if (bannerShowed)
        StartRoutine(AtEndOfFrame([this] {
            if (bannerShowed && !isBannerCaching && !isBannerCached) LoadBanner();
        }));
}

void IronSourceProvider::HideBanner() {
    bannerShowed = false;
    // With nothing cached, clearing the wish is enough: a load still running ends in
    // OnBannerLoaded, which then hides the banner. No BannerHideEvent is raised by this call.
    if (!isBannerCached) return;
    isBannerVisible = false;
    Network().HideBanner();
    StartRoutine(AtEndOfFrame([this] {
        Log::Info("IronSourceProvider OnBannerHide");
        BannerHideEvent();
    }));
}

void IronSourceProvider::OnBannerClicked() {
    Log::Info("IronSourceProvider :: OnBannerAdClicked");
    ClickOnBannerEvent();
}

void IronSourceProvider::OnBannerScreenPresented() {
    Log::Info("IronSourceProvider :: OnBannerAdScreenPresented");
}

void IronSourceProvider::OnBannerScreenDismissed() {
    Log::Info("IronSourceProvider :: OnBannerAdScreenDismissed");
}

void IronSourceProvider::OnBannerLeftApplication() {
    Log::Info("IronSourceProvider :: OnBannerAdLeftApplication");
}

// ---- impressions

void IronSourceProvider::OnImpressionDataReady(const nlohmann::json& data) {
    if (!data.is_object()) return;
    auto revenue = data.find("revenue");
    if (revenue == data.end() || !revenue->is_number()) return;  // impressions without revenue
    ImpressionData impression;
    // The complete data is kept beside the typed fields, so subscribers can read keys that have no
    // field here.
    impression.allData = data;
    impression.revenue = revenue->get<double>();
    impression.adNetwork = TextOf(data, "adNetwork");
    impression.adUnit = TextOf(data, "adUnit");
    impression.placement = TextOf(data, "placement");
    impression.instanceName = TextOf(data, "instanceName");
    impression.country = TextOf(data, "country");
    impression.precision = TextOf(data, "precision");

    // The match is exact, unlike the test-suite switch: "true" in lower case leaves sending on.
    // The switch affects this event alone; Firebase and AdRevenueEvent still get the impression.
    if (Ravelin::GetParameter("RAVELIN_DISABLE_SENDING_IMPRESSION_DATA_IS") != "TRUE")
        ImpressionDataReadyEvent(impression);
    if (auto* firebase = tessary::Core::GetService<tessary::IFirebaseService>()) {
        // The names shift on the way: the network's adUnit is sent as ad_format and its placement
        // as ad_unit_name. The revenue is known to be present, because impressions without a
        // numeric one returned above.
        firebase->LogEvent("ad_impression", tessary::EventParameters{
                                                {"ad_platform", std::string("ironSource")},
                                                {"ad_source", impression.adNetwork},
                                                {"ad_format", impression.adUnit},
                                                {"ad_unit_name", impression.placement},
                                                {"currency", std::string("USD")},
                                                {"value", *impression.revenue},
                                            });
    }
    AdRevenueEvent(impression);
}

// ---- tester tools

void IronSourceProvider::ValidateIntegration() {
    // Static, so it works without a provider; with no running engine it does nothing.
    if (auto* engine = engine::Engine::Current())
        platform::Device::Of(*engine).AdNetwork().ValidateIntegration();
}

void IronSourceProvider::LaunchTestSuite() {
    if (auto* engine = engine::Engine::Current())
        platform::Device::Of(*engine).AdNetwork().LaunchTestSuite();
}

}  // namespace ravelin
