/*
 * Plays an ad network inside the engine: it draws whether loads fill, builds the ad panels and the
 * banner, and tells the game what happened through a Listener. A request is recorded first; its
 * answer is posted to the platform thread, after a set latency for loads and initialisation. A
 * full-screen ad goes from loading to ready, is claimed by a show call and stays in showing_ until
 * Close, while Update drives its timers. Flags, settings and listener are shared under mutex_, and
 * the listener is copied out so that callbacks run without the lock. Initialisation must have
 * finished before a load can succeed.
 */
#include "platform/vendors/AdNetworkSandbox.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/EventSystem.h"
#include "engine/ui/ScreenCover.h"
#include "engine/ui/UiFactory.h"
#include "platform/device/Device.h"

namespace platform {

namespace {

// These names go into the record and the impression data as "adUnit".
const char* KindName(AdKind kind) {
    switch (kind) {
        case AdKind::Interstitial:
            return "interstitial";
        case AdKind::Rewarded:
            return "rewarded_video";
        case AdKind::Banner:
            return "banner";
    }
    return "";
}

// A full-screen canvas kept across screen loads; its backdrop takes every press, so nothing
// under it can be reached.
engine::GameObject& CreateFullScreenPanel(engine::Engine& engine, const char* name,
                                          engine::Color color) {
    (void)engine::EventSystem::Of(engine);
    // Panels share one sort order, which BuildBanner relies on to stay one step below them.
    engine::Canvas& canvas =
        engine::UiFactory::CreateCanvas(engine, name, AdNetworkSandbox::SortOrder);
    engine::GameObject& root = canvas.Owner();
    root.KeepAcrossLoads();
    engine::UiFactory::CreateStretched(root, "Backdrop");
    root.Find("Backdrop")->AddComponent<engine::Image>().color = color;
    return root;
}

// AdCloseButton in the panel's top right corner.
engine::Button& CreateCloseButton(engine::GameObject& panel) {
    engine::Button& close =
        engine::UiFactory::CreateButton(panel, AdNetworkSandbox::CloseButtonName, "X");
    auto& crt = *close.Owner().GetComponent<engine::RectTransform>();
    // Anchors and pivot all sit in the top right corner, so the offset of -30 is the gap to the
    // screen edges and the button reaches from 30 to 150 units inwards.
    crt.SetAnchors({1.0f, 1.0f}, {1.0f, 1.0f});
    crt.SetPivot({1.0f, 1.0f});
    crt.SetAnchoredPosition({-30.0f, -30.0f});
    crt.SetSizeDelta({120.0f, 120.0f});
    return close;
}

}  // namespace

// random_ takes its seed from settings_, so settings_ must be declared before it in the class:
// members are initialised in the order of declaration.
AdNetworkSandbox::AdNetworkSandbox(engine::Engine& engine, VendorRecord& record,
                                   PlatformThread& thread)
    : engine_(engine), record_(record), thread_(thread), random_(settings_.seed) {}

AdNetworkSandbox::~AdNetworkSandbox() = default;

// Reseeding and clearing the banner count make runs with the same settings repeat the same draws.
// Ads that are already loaded stay ready.
void AdNetworkSandbox::SetServer(AdNetworkSettings settings) {
    bool reload = false;
    {
        std::lock_guard lock(mutex_);
        settings_ = std::move(settings);
        random_.seed(settings_.seed);
        bannerLoads_ = 0;
        // Load answers still on their way carry the old number and return without effect. They can
        // no longer clear the loading flags, so that is done here; otherwise no later interstitial
        // or rewarded load could start.
        ++generation_;
        interstitialLoading_ = false;
        reload = rewardedLoading_;
        rewardedLoading_ = false;
    }
    // Only the rewarded load is the network's own task, so it alone is started again. It runs
    // after the block because LoadRewardedLater takes the lock itself.
    if (reload) LoadRewardedLater();
}

void AdNetworkSandbox::SetListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

// Advances random_, so the caller holds mutex_. Each call uses up one draw, which makes the order
// of the calls part of the result.
bool AdNetworkSandbox::DrawFill(double rate) {
    // 53 random bits as a fraction in [0, 1): the same sequence on every standard library.
    const double draw = static_cast<double>(random_() >> 11) * 0x1.0p-53;
    // The draw is below 1, so a rate of 1 always fills and a rate of 0 never does. With 0.25, a
    // draw of 0.2 fills and 0.25 does not.
    return draw < rate;
}

// The caller holds mutex_. Names must match exactly.
bool AdNetworkSandbox::CappedLocked(const std::string& placement) const {
    const auto& capped = settings_.cappedPlacements;
    return std::find(capped.begin(), capped.end(), placement) != capped.end();
}

// Several callbacks placed in one closure reach the listener in the order written; the show
// methods depend on that.
void AdNetworkSandbox::Emit(std::function<void()> call) {
    thread_.Post(std::move(call));
}

// Returns a copy so that the lock is free again before a callback runs, since callbacks may call
// back into this class. Must not be called with mutex_ held.
AdNetworkSandbox::Listener AdNetworkSandbox::CurrentListener() const {
    std::lock_guard lock(mutex_);
    return listener_;
}

void AdNetworkSandbox::Init(const std::string& appKey) {
    record_.Append(Vendor, "init", {{"appKey", appKey}});
    double delay = 0;
    {
        std::lock_guard lock(mutex_);
        // A repeated call is recorded but starts nothing, whether the first is still under way or
        // done.
        if (initialized_ || initializing_) return;
        initializing_ = true;
        // The request is fixed at this point: metadata set later no longer changes whether the
        // test suite can be launched.
        testSuiteEnabled_ = testSuiteRequested_;
        delay = settings_.initLatencySeconds;
    }
    thread_.PostAfter(delay, [this] {
        Listener listener;
        std::optional<std::string> segment;
        {
            std::lock_guard lock(mutex_);
            initialized_ = true;
            initializing_ = false;
            listener = listener_;
            // Taken and cleared in one step under the same lock that sets initialized_, so a
            // waiting segment is answered once.
            segment = std::exchange(pendingSegment_, std::nullopt);
        }
        record_.Append(Vendor, "onInitializationComplete", nlohmann::json::object());
        if (listener.onInitializationComplete) listener.onInitializationComplete();
        if (segment) AnswerSegment(std::move(*segment));
        // Needs initialized_ to be set already, since LoadRewardedLater returns at once without
        // it. From here on rewarded ads load without being asked for.
        LoadRewardedLater();
    });
}

bool AdNetworkSandbox::IsInitialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

void AdNetworkSandbox::SetUserId(const std::string& id) {
    record_.Append(Vendor, "setUserId", {{"id", id}});
}

void AdNetworkSandbox::SetConsent(bool consent) {
    record_.Append(Vendor, "setConsent", {{"consent", consent}});
}

void AdNetworkSandbox::SetMetaData(const std::string& key, const std::string& value) {
    record_.Append(Vendor, "setMetaData", {{"key", key}, {"value", value}});
    // The one key with an effect here; other keys are only recorded. A value other than "enable"
    // withdraws the request.
    if (key == "is_test_suite") {
        std::lock_guard lock(mutex_);
        testSuiteRequested_ = value == "enable";
    }
}

void AdNetworkSandbox::ShouldTrackNetworkState(bool track) {
    record_.Append(Vendor, "shouldTrackNetworkState", {{"track", track}});
}

void AdNetworkSandbox::SetSegment(const nlohmann::json& segment) {
    // Anything that is not an object is treated as an empty segment.
    const nlohmann::json kept = segment.is_object() ? segment : nlohmann::json::object();
    record_.Append(Vendor, "setSegment", {{"segment", kept}});
    {
        // The server answers a segment once the SDK is initialised.
        std::lock_guard lock(mutex_);
        // Check and store share one lock, so the segment is either found by the answer to Init or
        // answered directly below. A second segment before that replaces the first, and only the
        // last is answered.
        if (!initialized_) {
            pendingSegment_ = kept.dump();
            return;
        }
    }
    AnswerSegment(kept.dump());
}

void AdNetworkSandbox::AnswerSegment(std::string text) {
    Emit([this, text = std::move(text)] {
        record_.Append(Vendor, "onSegmentReceived", {{"segment", text}});
        const Listener listener = CurrentListener();
        if (listener.onSegmentReceived) listener.onSegmentReceived(text);
    });
}

void AdNetworkSandbox::SetClientSideCallbacks(bool enabled) {
    record_.Append(Vendor, "setClientSideCallbacks", {{"enabled", enabled}});
}

// Time spent in the background must not count towards the close delay or the reward, so the pause
// is measured here and taken out on resume.
void AdNetworkSandbox::OnApplicationPause(bool paused) {
    record_.Append(Vendor, "onApplicationPause", {{"paused", paused}});
    if (paused) {
        // A second pause without a resume keeps the first moment.
        if (!pausedAt_) pausedAt_ = thread_.Now();
        return;
    }
    // Moves the start forward by the length of the pause. Shown at 10 and paused from 12 to 20,
    // the ad gets 18 as its start, so at 21 it has been shown for 3 seconds: 2 before the pause
    // and 1 after.
    if (pausedAt_ && showing_) showing_->shownAt += thread_.Now() - *pausedAt_;
    pausedAt_.reset();
    // The player is back from the page a banner click opened. The flag is cleared first, so one
    // click gives one dismissal.
    if (bannerScreenOpen_) {
        bannerScreenOpen_ = false;
        Emit([this, listener = CurrentListener()] {
            record_.Append(Vendor, "onBannerAdScreenDismissed", nlohmann::json::object());
            if (listener.onBannerScreenDismissed) listener.onBannerScreenDismissed();
        });
    }
}

double AdNetworkSandbox::ShownFor() const {
    if (!showing_) return 0;
    // During a pause the time stands still at the moment the pause began.
    return (pausedAt_ ? *pausedAt_ : thread_.Now()) - showing_->shownAt;
}

void AdNetworkSandbox::AdQualityStart(const std::string& appKey) {
    record_.Append(Vendor, "adQuality.start", {{"appKey", appKey}});
}

void AdNetworkSandbox::AdQualitySetUserConsent(bool consent) {
    record_.Append(Vendor, "adQuality.setUserConsent", {{"consent", consent}});
}

void AdNetworkSandbox::ValidateIntegration() {
    bool initialized = false;
    bool hasListener = false;
    {
        std::lock_guard lock(mutex_);
        initialized = initialized_;
        // The completion callback alone stands for the whole listener in this check.
        hasListener = static_cast<bool>(listener_.onInitializationComplete);
    }
    record_.Append(Vendor, "validateIntegration",
                   {{"initialized", initialized}, {"listener", hasListener}});
    engine::EngineLog& log = engine_.Log();
    log.Info("Ad network integration check");
    log.Info(std::string("SDK initialized - ") + (initialized ? "VERIFIED" : "NOT VERIFIED"));
    log.Info(std::string("Listener set - ") + (hasListener ? "VERIFIED" : "NOT VERIFIED"));
    log.Info("Adapter Sandbox - VERIFIED");
}

void AdNetworkSandbox::LaunchTestSuite() {
    bool enabled = false;
    {
        std::lock_guard lock(mutex_);
        // Takes both a request made before Init and a finished initialisation.
        enabled = testSuiteEnabled_ && initialized_;
    }
    record_.Append(Vendor, "launchTestSuite", {{"enabled", enabled}});
    if (!enabled) {
        engine_.Log().Warning(
            "Ad network test suite is off: set the metadata \"is_test_suite\" to \"enable\" "
            "before init");
        return;
    }
    // A suite that is already open is kept, so a second launch does not stack another panel on it.
    if (!testSuite_.Exists()) BuildTestSuite();
}

bool AdNetworkSandbox::IsTestSuiteShowing() const {
    return testSuite_.Exists();
}

void AdNetworkSandbox::SetRewardCallbackDelay(double seconds) {
    std::lock_guard lock(mutex_);
    // Negative delays count as 0. Update reads the value when the reward is earned, so a change
    // still applies to an ad on screen.
    rewardDelay_ = std::max(0.0, seconds);
}

void AdNetworkSandbox::LoadInterstitial() {
    record_.Append(Vendor, "loadInterstitial", nlohmann::json::object());
    std::lock_guard lock(mutex_);
    if (!initialized_) {
        // The closure is handed over while mutex_ is held and locks it again, so it must not run
        // on the spot. It reads the listener when it runs, not when the load was asked for.
        Emit([this] {
            Listener listener;
            {
                std::lock_guard inner(mutex_);
                listener = listener_;
            }
            if (listener.onInterstitialLoadFailed)
                listener.onInterstitialLoadFailed(NotInitializedError);
        });
        return;
    }
    // Such a call gets no answer of its own; the load under way or the ad already waiting serves
    // for it.
    if (interstitialLoading_ || interstitialReady_) return;  // one load at a time
    interstitialLoading_ = true;
    // Drawn at the request and not at the answer, so the result for a seed follows the order of
    // the calls and not the latencies.
    const bool fills = DrawFill(settings_.interstitial.fillRate);
    thread_.PostAfter(settings_.interstitial.latencySeconds, [this, fills, gen = generation_] {
        Listener listener;
        {
            std::lock_guard answer(mutex_);
            // The settings were replaced after this load began, and SetServer has already reset
            // the flags.
            if (gen != generation_) return;
            interstitialLoading_ = false;
            interstitialReady_ = fills;
            listener = listener_;
        }
        if (fills) {
            record_.Append(Vendor, "onInterstitialAdReady", nlohmann::json::object());
            if (listener.onInterstitialReady) listener.onInterstitialReady();
        } else {
            record_.Append(Vendor, "onInterstitialAdLoadFailed", {{"error", NoFillError}});
            if (listener.onInterstitialLoadFailed) listener.onInterstitialLoadFailed(NoFillError);
        }
    });
}

bool AdNetworkSandbox::IsInterstitialReady() const {
    std::lock_guard lock(mutex_);
    return interstitialReady_;
}

bool AdNetworkSandbox::IsInterstitialPlacementCapped(const std::string& placement) const {
    std::lock_guard lock(mutex_);
    return CappedLocked(placement);
}

// Can be called at any moment without the lock: it does nothing before initialisation, during a
// load or while an ad is waiting, so at most one rewarded load of the current settings counts.
void AdNetworkSandbox::LoadRewardedLater() {
    std::lock_guard lock(mutex_);
    if (!initialized_ || rewardedLoading_ || rewardedAvailable_) return;
    rewardedLoading_ = true;
    const bool fills = DrawFill(settings_.rewarded.fillRate);
    thread_.PostAfter(settings_.rewarded.latencySeconds, [this, fills, gen = generation_] {
        Listener listener;
        {
            std::lock_guard answer(mutex_);
            if (gen != generation_) return;
            rewardedLoading_ = false;
            rewardedAvailable_ = fills;
            listener = listener_;
        }
        // Only a fill is reported. A failed draw is neither recorded nor told to the listener, so
        // with a fill rate of 0 this repeats once per latency for as long as the settings stay.
        if (fills) {
            record_.Append(Vendor, "onRewardedVideoAvailabilityChanged", {{"available", true}});
            if (listener.onRewardedAvailabilityChanged)
                listener.onRewardedAvailabilityChanged(true);
        } else {
            LoadRewardedLater();  // no fill: the network keeps trying, one load per latency
        }
    });
}

bool AdNetworkSandbox::IsRewardedVideoAvailable() const {
    std::lock_guard lock(mutex_);
    return rewardedAvailable_;
}

bool AdNetworkSandbox::IsRewardedVideoPlacementCapped(const std::string& placement) const {
    std::lock_guard lock(mutex_);
    return CappedLocked(placement);
}

// Checks and takes the ad under one lock, so a loaded ad is shown once. Returns an empty text on
// success and the error otherwise, and fills in `listener` in both cases so that the caller can
// report either. Meant for the two full-screen kinds: anything but Interstitial uses the rewarded
// flag.
std::string AdNetworkSandbox::Claim(AdKind kind, const std::string& placement, Listener& listener) {
    std::lock_guard lock(mutex_);
    listener = listener_;
    bool& ready = kind == AdKind::Interstitial ? interstitialReady_ : rewardedAvailable_;
    // One full-screen ad at a time: an open rewarded video also blocks an interstitial, and the
    // other way round.
    if (showing_ || !ready) return NotReadyError;
    // Tested before the flag is cleared, so a refusal for a capped placement leaves the ad ready
    // for another one.
    if (CappedLocked(placement)) return CappedError;
    ready = false;
    return {};
}

void AdNetworkSandbox::ShowInterstitial(const std::string& placement) {
    record_.Append(Vendor, "showInterstitial", {{"placement", placement}});
    Listener listener;
    if (std::string error = Claim(AdKind::Interstitial, placement, listener); !error.empty()) {
        Emit([this, listener, error] {
            record_.Append(Vendor, "onInterstitialAdShowFailed", {{"error", error}});
            if (listener.onInterstitialShowFailed) listener.onInterstitialShowFailed(error);
        });
        return;
    }
    // Has to be set before BuildPanel, which ends with a call of Update that reads it.
    showing_ = Showing{AdKind::Interstitial, placement, thread_.Now(), false};
    BuildPanel(*showing_);
    Emit([this, listener] {
        record_.Append(Vendor, "onInterstitialAdOpened", nlohmann::json::object());
        if (listener.onInterstitialOpened) listener.onInterstitialOpened();
        record_.Append(Vendor, "onInterstitialAdShowSucceeded", nlohmann::json::object());
        if (listener.onInterstitialShowSucceeded) listener.onInterstitialShowSucceeded();
    });
    // Posted after the opening callbacks, so the impression follows them in the queue.
    ReportImpression(AdKind::Interstitial, placement);
}

void AdNetworkSandbox::ShowRewardedVideo(const std::string& placement) {
    record_.Append(Vendor, "showRewardedVideo", {{"placement", placement}});
    Listener listener;
    if (std::string error = Claim(AdKind::Rewarded, placement, listener); !error.empty()) {
        Emit([this, listener, error] {
            record_.Append(Vendor, "onRewardedVideoAdShowFailed", {{"error", error}});
            if (listener.onRewardedShowFailed) listener.onRewardedShowFailed(error);
        });
        return;
    }
    showing_ = Showing{AdKind::Rewarded, placement, thread_.Now(), false};
    BuildPanel(*showing_);
    // Claim has just used up the loaded ad, so the listener first hears that none is available and
    // then that this one has opened and started.
    Emit([this, listener] {
        record_.Append(Vendor, "onRewardedVideoAvailabilityChanged", {{"available", false}});
        if (listener.onRewardedAvailabilityChanged) listener.onRewardedAvailabilityChanged(false);
        record_.Append(Vendor, "onRewardedVideoAdOpened", nlohmann::json::object());
        if (listener.onRewardedOpened) listener.onRewardedOpened();
        record_.Append(Vendor, "onRewardedVideoAdStarted", nlohmann::json::object());
        if (listener.onRewardedStarted) listener.onRewardedStarted();
    });
    ReportImpression(AdKind::Rewarded, placement);
}

void AdNetworkSandbox::ReportImpression(AdKind kind, const std::string& placement) {
    Listener listener;
    double revenue = 0;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
        revenue = kind == AdKind::Interstitial ? settings_.interstitial.revenue
                  : kind == AdKind::Rewarded   ? settings_.rewarded.revenue
                                               : settings_.banner.revenue;
    }
    // "US" stands in when the engine has no Device or the device's region is empty.
    std::string country = "US";
    if (const Device* device = engine_.FindState<Device>())
        if (!device->Settings().device.region.empty()) country = device->Settings().device.region;
    nlohmann::json data = {{"adUnit", KindName(kind)}, {"placement", placement},
                           {"adNetwork", "sandbox"},   {"instanceName", "Sandbox"},
                           {"country", country},       {"revenue", revenue},
                           {"precision", "BID"}};
    Emit([this, listener, data = std::move(data)] {
        record_.Append(Vendor, "onImpressionDataReady", data);
        if (listener.onImpressionDataReady) listener.onImpressionDataReady(data);
    });
}

void AdNetworkSandbox::LoadBanner() {
    record_.Append(Vendor, "loadBanner", {{"size", "SMART"}, {"position", "BOTTOM"}});
    bool fills = false;
    double delay = 0;
    std::uint64_t gen = 0;
    {
        std::lock_guard lock(mutex_);
        // A new load makes the banner unavailable until its answer arrives. One that is already on
        // screen is left there.
        bannerLoaded_ = false;
        // With bannerLoadFailures at 2, the loads counted 0 and 1 fail and the third goes on to
        // the draw. Loads before initialisation count as well.
        const bool forcedFailure = bannerLoads_ < settings_.bannerLoadFailures;
        ++bannerLoads_;
        // The order matters: a load that fails for one of the first two reasons makes no draw, so
        // it does not shift the seeded sequence for later loads.
        fills = initialized_ && !forcedFailure && DrawFill(settings_.banner.fillRate);
        delay = settings_.banner.latencySeconds;
        gen = generation_;
    }
    thread_.PostAfter(delay, [this, fills, gen] {
        Listener listener;
        bool initialized = false;
        {
            std::lock_guard lock(mutex_);
            if (gen != generation_) return;
            bannerLoaded_ = fills;
            initialized = initialized_;
            listener = listener_;
        }
        if (fills) {
            record_.Append(Vendor, "onBannerAdLoaded", nlohmann::json::object());
            if (listener.onBannerLoaded) listener.onBannerLoaded();
        } else {
            const std::string error = initialized ? NoFillError : NotInitializedError;
            record_.Append(Vendor, "onBannerAdLoadFailed", {{"error", error}});
            if (listener.onBannerLoadFailed) listener.onBannerLoadFailed(error);
        }
    });
}

void AdNetworkSandbox::DisplayBanner() {
    record_.Append(Vendor, "displayBanner", nlohmann::json::object());
    bool loaded = false;
    {
        std::lock_guard lock(mutex_);
        loaded = bannerLoaded_;
        bannerWanted_ = true;
    }
    // A banner already on screen returns here too, so repeated calls do not report further
    // impressions.
    if (!loaded || IsBannerOnScreen()) return;
    if (banner_.Exists())
        banner_->SetActive(true);  // shown again after a hide
    else
        BuildBanner();
    // Counted every time the banner comes on screen, also when it returns after a hide.
    ReportImpression(AdKind::Banner, "DefaultBanner");
}

// The object and the loaded state are kept, so DisplayBanner can bring the banner back without a
// new load.
void AdNetworkSandbox::HideBanner() {
    record_.Append(Vendor, "hideBanner", nlohmann::json::object());
    {
        std::lock_guard lock(mutex_);
        bannerWanted_ = false;
    }
    if (banner_.Exists()) banner_->SetActive(false);
}

void AdNetworkSandbox::DestroyBanner() {
    record_.Append(Vendor, "destroyBanner", nlohmann::json::object());
    {
        std::lock_guard lock(mutex_);
        // Unlike a hide, this gives up the loaded ad: the next display needs a new LoadBanner
        // first.
        bannerLoaded_ = false;
        bannerWanted_ = false;
    }
    if (banner_.Exists()) engine_.Destroy(banner_.Get());
    banner_.Reset();
}

void AdNetworkSandbox::ClickBanner() {
    if (!IsBannerOnScreen()) return;
    record_.Append(Vendor, "click", {{"adUnit", KindName(AdKind::Banner)}});
    // The landing page opens over the game and the player leaves for it; the resume closes it.
    bannerScreenOpen_ = true;
    // Posted as one closure to keep the order: clicked, page presented, application left. The
    // matching dismissal comes from OnApplicationPause on resume.
    Emit([this, listener = CurrentListener()] {
        record_.Append(Vendor, "onBannerAdClicked", nlohmann::json::object());
        if (listener.onBannerClicked) listener.onBannerClicked();
        record_.Append(Vendor, "onBannerAdScreenPresented", nlohmann::json::object());
        if (listener.onBannerScreenPresented) listener.onBannerScreenPresented();
        record_.Append(Vendor, "onBannerAdLeftApplication", nlohmann::json::object());
        if (listener.onBannerLeftApplication) listener.onBannerLeftApplication();
    });
}

bool AdNetworkSandbox::IsBannerOnScreen() const {
    return banner_.Exists() && banner_->ActiveSelf();
}

bool AdNetworkSandbox::IsShowing() const {
    return showing_.has_value();
}

// Gives 0 with no ad, with an interstitial and once the reward is earned. For a length of 15
// seconds and 4.2 seconds shown it gives 10.8.
double AdNetworkSandbox::RewardedSecondsLeft() const {
    if (!showing_ || showing_->kind != AdKind::Rewarded || showing_->rewarded) return 0;
    double length = 0;
    {
        std::lock_guard lock(mutex_);
        length = settings_.rewardedSeconds;
    }
    return std::max(0.0, length - ShownFor());
}

void AdNetworkSandbox::BuildPanel(const Showing& showing) {
    const bool rewarded = showing.kind == AdKind::Rewarded;
    engine::GameObject& root =
        CreateFullScreenPanel(engine_, rewarded ? RewardedPanelName : InterstitialPanelName,
                              rewarded ? engine::Color{0.12f, 0.10f, 0.25f, 1.0f}
                                       : engine::Color{0.1f, 0.2f, 0.3f, 1.0f});
    // Needed before the Update at the end, which does nothing without a panel. The same handle
    // later lets Close destroy it.
    panel_ = &root;
    auto& title = engine::UiFactory::CreateText(
        root, "Title", rewarded ? "Sandbox rewarded video" : "Sandbox interstitial", 56.0f);
    title.alignment = engine::TextAnchor::MiddleCenter;
    // The text must not take presses meant for the controls around it.
    title.raycastTarget = false;
    title.color = engine::Color::White();
    title.Owner().GetComponent<engine::RectTransform>()->SetSizeDelta({1000.0f, 160.0f});
    if (!rewarded) {
        // The advertiser's offer: a press reports a click and keeps the ad on screen.
        engine::Button& offer = engine::UiFactory::CreateButton(root, ClickAreaName, "Learn more");
        auto& ort = *offer.Owner().GetComponent<engine::RectTransform>();
        ort.SetAnchoredPosition({0.0f, -200.0f});
        ort.SetSizeDelta({600.0f, 140.0f});
        offer.onClick.Add([this] {
            record_.Append(Vendor, "click", {{"adUnit", KindName(AdKind::Interstitial)}});
            Listener listener;
            {
                std::lock_guard lock(mutex_);
                listener = listener_;
            }
            Emit([this, listener] {
                record_.Append(Vendor, "onInterstitialAdClicked", nlohmann::json::object());
                if (listener.onInterstitialClicked) listener.onInterstitialClicked();
            });
        });
    }
    if (rewarded) {
        // Starts empty because Update writes the seconds. Update finds this object by its name, so
        // the two must agree.
        auto& countdown = engine::UiFactory::CreateText(root, "Countdown", "", 72.0f);
        countdown.alignment = engine::TextAnchor::MiddleCenter;
        countdown.raycastTarget = false;
        countdown.color = engine::Color::White();
        auto& rt = *countdown.Owner().GetComponent<engine::RectTransform>();
        rt.SetAnchoredPosition({0.0f, -200.0f});
        rt.SetSizeDelta({800.0f, 120.0f});
    }
    engine::Button& close = CreateCloseButton(root);
    close.onClick.Add([this] { Close(); });
    // The rewarded panel can be left at any time (without the reward); the interstitial's
    // button appears after the close delay.
    close.Owner().SetActive(rewarded);
    // Fills in the countdown at once, and with a close delay of 0 shows the interstitial's button
    // without waiting for the next update.
    Update();
}

void AdNetworkSandbox::BuildBanner() {
    (void)engine::EventSystem::Of(engine_);
    // One below the full-screen panels, so an open ad covers the banner.
    engine::Canvas& canvas = engine::UiFactory::CreateCanvas(engine_, BannerName, SortOrder - 1);
    engine::GameObject& root = canvas.Owner();
    root.KeepAcrossLoads();
    banner_ = &root;
    auto& strip = engine::UiFactory::CreateImage(root, "Strip", engine::Color{0.95f, 0.8f, 0.2f});
    auto& rt = *strip.Owner().GetComponent<engine::RectTransform>();
    // Anchored along the whole bottom edge: a width delta of 0 means exactly the screen's width,
    // and the pivot at the bottom lets the 150 units of height grow upwards.
    rt.SetAnchors({0.0f, 0.0f}, {1.0f, 0.0f});
    rt.SetPivot({0.5f, 0.0f});
    rt.SetAnchoredPosition({0.0f, 0.0f});
    rt.SetSizeDelta({0.0f, 150.0f});
    strip.Owner().AddComponent<engine::ScreenCover>();
    auto& label = engine::UiFactory::CreateText(strip.Owner(), "Label", "Sandbox banner", 40.0f);
    label.alignment = engine::TextAnchor::MiddleCenter;
    label.raycastTarget = false;
    label.Owner().GetComponent<engine::RectTransform>()->Stretch();
    engine::Button& press = engine::UiFactory::CreateButton(strip.Owner(), BannerClickAreaName);
    press.Owner().GetComponent<engine::RectTransform>()->Stretch();
    // Fully transparent, so the strip and its label show through while the button covers them for
    // presses.
    press.Owner().GetComponent<engine::Image>()->color = engine::Color{1.0f, 1.0f, 1.0f, 0.0f};
    press.onClick.Add([this] { ClickBanner(); });
}

void AdNetworkSandbox::BuildTestSuite() {
    engine::GameObject& root =
        CreateFullScreenPanel(engine_, "AdTestSuite", {0.15f, 0.15f, 0.15f, 1.0f});
    testSuite_ = &root;
    auto& title = engine::UiFactory::CreateText(root, "Title",
                                                "Ad network test suite\n"
                                                "Adapter Sandbox: interstitial, rewarded, banner",
                                                48.0f);
    title.alignment = engine::TextAnchor::MiddleCenter;
    title.raycastTarget = false;
    title.Owner().GetComponent<engine::RectTransform>()->SetSizeDelta({1000.0f, 400.0f});
    engine::Button& close = CreateCloseButton(root);
    close.onClick.Add([this] {
        record_.Append(Vendor, "testSuite.close", nlohmann::json::object());
        if (testSuite_.Exists()) engine_.Destroy(testSuite_.Get());
        // Empties the handle as well, so that the suite counts as closed and can be launched
        // again.
        testSuite_.Reset();
    });
}

// Must run repeatedly while an ad is open, as the close button, the countdown and the reward all
// depend on it. Without an ad it returns at once.
void AdNetworkSandbox::Update() {
    if (!showing_ || !panel_.Exists()) return;
    double closeDelay = 0;
    {
        std::lock_guard lock(mutex_);
        closeDelay = settings_.closeDelaySeconds;
    }
    if (showing_->kind == AdKind::Interstitial) {
        // Stays true once reached, so the button is simply set active again on later calls.
        if (ShownFor() >= closeDelay)
            if (auto* close = panel_->Find(CloseButtonName)) close->SetActive(true);
        return;
    }
    const double left = RewardedSecondsLeft();
    if (auto* countdown = panel_->Find("Countdown")) {
        // Rounded up: 14.2 seconds left show as 15 and 0.3 as 1, so the count does not reach 0
        // before the time is over.
        if (auto* text = countdown->GetComponent<engine::Text>())
            text->text = showing_->rewarded ? std::string("Reward earned")
                                            : std::to_string(static_cast<int>(std::ceil(left)));
    }
    if (!showing_->rewarded && left <= 0) {
        // Set before anything is posted, so the reward is given once per ad although Update keeps
        // running.
        showing_->rewarded = true;
        // Replaces the "0" that the lines above wrote in this same call.
        if (auto* countdown = panel_->Find("Countdown"))
            if (auto* text = countdown->GetComponent<engine::Text>()) text->text = "Reward earned";
        const Listener listener = CurrentListener();
        double rewardDelay = 0;
        {
            std::lock_guard lock(mutex_);
            rewardDelay = rewardDelay_;
        }
        Emit([this, listener] {
            record_.Append(Vendor, "onRewardedVideoAdEnded", nlohmann::json::object());
            if (listener.onRewardedEnded) listener.onRewardedEnded();
        });
        // Sent separately from the end of the video so that the reward can arrive later. The
        // placement is copied because the ad may be closed by then, which empties showing_; the
        // reward is still delivered, and with a long enough delay it comes after the closed
        // callback.
        thread_.PostAfter(rewardDelay, [this, listener, placement = showing_->placement] {
            record_.Append(Vendor, "onRewardedVideoAdRewarded", {{"placement", placement}});
            if (listener.onRewardedRewarded) listener.onRewardedRewarded(placement);
        });
    }
}

void AdNetworkSandbox::Close() {
    if (!showing_) return;
    // Recorded before showing_ is emptied, since the kind and the reward state are read from it.
    record_.Append(Vendor, "close",
                   {{"adUnit", KindName(showing_->kind)}, {"rewarded", showing_->rewarded}});
    const AdKind kind = showing_->kind;
    // Cleared right away, so a second press finds nothing to close and another ad can be claimed.
    showing_.reset();
    if (panel_.Exists()) engine_.Destroy(panel_.Get());
    panel_.Reset();
    Listener listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
    }
    if (kind == AdKind::Interstitial) {
        Emit([this, listener] {
            record_.Append(Vendor, "onInterstitialAdClosed", nlohmann::json::object());
            if (listener.onInterstitialClosed) listener.onInterstitialClosed();
        });
        return;
    }
    Emit([this, listener] {
        record_.Append(Vendor, "onRewardedVideoAdClosed", nlohmann::json::object());
        if (listener.onRewardedClosed) listener.onRewardedClosed();
        // The next rewarded load begins only after the game has heard of the close. An
        // interstitial is not reloaded: the game has to call LoadInterstitial again.
        LoadRewardedLater();
    });
}

}  // namespace platform
