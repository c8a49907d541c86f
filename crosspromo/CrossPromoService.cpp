/*
 * Ties the cross-promotion parts together: it reads the settings, creates the waterfall source and
 * the targets, and routes ad requests to the controller of the unit. Initialize has to succeed
 * before there are targets to dispatch to, and it starts the source last because the source
 * reaches the controllers through a callback. Clicks and impressions walk a ranked target list
 * until one target handles them. Controllers and callbacks refer back to the service through a
 * weak link, which Resolve turns into a pointer or null.
 */
#include "crosspromo/CrossPromoService.h"

#include <algorithm>
#include <stdexcept>

#include "assets/service/IAssetsService.h"
#include "crosspromo/CrossPromoKinds.h"
#include "crosspromo/EmbeddedSquare.h"
#include "crosspromo/EmbeddedSquareController.h"
#include "crosspromo/LocalAdFilter.h"
#include "crosspromo/android/BannerController.h"
#include "crosspromo/android/InterstitialController.h"
#include "crosspromo/android/RewardedController.h"
#include "framework/config/Config.h"
#include "framework/config/ConfigTools.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "framework/services/CoreService.h"
#include "framework/threading/ExceptionText.h"
#include "metadata/IApplicationMetadataService.h"
#include "privacy/adid/IAdvertisingIdService.h"
#include "privacy/consent/IConsentService.h"

namespace tessary {

namespace {

// Being noreturn, it can end the functions below whose switch covers the known units, with no
// return value after it.
[[noreturn]] void ThrowAdUnitOutOfRange() {
    throw std::out_of_range(
        "Specified argument was out of the range of valid values. (Parameter 'adUnit')");
}

// The log texts of one dispatch walk.
struct DispatchTexts {
    // This text and the unexpected one have a {0} for the exception text; noTarget is logged as it
    // stands.
    const char* targetFailed;
    const char* noTarget;
    const char* unexpected;
};

// Asks each target in order until one answers true; a target that throws is logged and the
// next one asked. `before` runs first, inside the walk's error handling.
template <class Target, class Before, class Ask>
Task<> WalkTargets(std::vector<std::shared_ptr<Target>> targets, Before before, Ask ask,
                   DispatchTexts texts) {
    // The parameters are taken by value so that they live in the coroutine frame. A walk suspended
    // at co_await keeps its own target list, even if Deinitialize clears the service's list
    // meanwhile.
    try {
        // If this throws, no target is asked and the outer handler logs the error.
        before();
        bool handled = false;
        for (const std::shared_ptr<Target>& target : targets) {
            bool answer = false;
            try {
                answer = co_await ask(*target);
            } catch (...) {
                Log::WarningFormat(texts.targetFailed, ExceptionText(std::current_exception()));
                // A throwing target counts as not having handled the call. If three targets answer
                // false, throw and answer true, the second is logged as a warning and the third
                // ends the walk.
                continue;
            }
            if (answer) {
                handled = true;
                break;
            }
        }
        if (!handled) Log::Warning(texts.noTarget);
    } catch (...) {
        // Exceptions stop here, so a caller awaiting the task sees neither the failure nor whether
        // a target handled the call.
        Log::ErrorFormat(texts.unexpected, ExceptionText(std::current_exception()));
    }
}

// Creates one instance of every kind, initialises each at once, and ranks them by descending
// priority (equal priorities keep the kinds' order).
template <class Target>
std::vector<std::shared_ptr<Target>> CreateTargets(
    const std::vector<CrossPromoKind<Target>>& kinds) {
    std::vector<std::shared_ptr<Target>> targets;
    for (const CrossPromoKind<Target>& kind : kinds) {
        std::shared_ptr<Target> target = kind.create ? kind.create() : nullptr;
        // A kind without a factory, or whose factory gives null, is skipped without a log entry.
        if (!target) continue;
        targets.push_back(target);
        target->Initialize();
    }
    // Priorities are read after Initialize has run on the targets. Priorities 5, 10 and 5 give the
    // order second, first, third.
    std::stable_sort(targets.begin(), targets.end(),
                     [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });
    return targets;
}

template <class Target>
void DeinitializeTargets(std::vector<std::shared_ptr<Target>>& targets) {
    for (const std::shared_ptr<Target>& target : targets) target->Deinitialize();
    targets.clear();
}

}  // namespace

CrossPromoService::CrossPromoService() : CrossPromoService(Dependencies{}) {}

// self_ is created before the controllers because each of them receives a link to it. An injected
// filter or downloader takes the place of the default one.
CrossPromoService::CrossPromoService(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      self_(std::make_shared<CrossPromoService* const>(this)) {
    embeddedSquareController_ = std::make_shared<EmbeddedSquareController>(self_);
    bannerController_ = std::make_shared<BannerController>(self_);
    interstitialController_ = std::make_shared<InterstitialController>(self_);
    rewardedController_ = std::make_shared<RewardedController>(self_);
    adFilter_ = dependencies_.adFilter ? dependencies_.adFilter : std::make_shared<LocalAdFilter>();
    assetsDownloadManager_ =
        dependencies_.downloader
            ? std::make_unique<tessary::AssetsDownloadManager>(dependencies_.downloader)
            : std::make_unique<tessary::AssetsDownloadManager>();
}

CrossPromoService::~CrossPromoService() = default;

// The returned pointer does not keep the service alive, so callers use it at once and do not store
// it.
CrossPromoService* CrossPromoService::Resolve(const CrossPromoServiceLink& link) {
    const auto held = link.lock();
    return held ? *held : nullptr;
}

// An injected configuration wins, then the one Core holds; loading it through ConfigTools is the
// last resort.
std::shared_ptr<Config> CrossPromoService::LoadConfig() const {
    if (dependencies_.config) return dependencies_.config;
    if (std::shared_ptr<tessary::Config> config = Core::Config()) return config;
    return ConfigTools::LoadConfig();
}

// A missing or unusable waterfall source ends this early with isInitialized_ still false, so a
// later call tries again from the start. By then the settings are loaded and the download limit is
// set.
void CrossPromoService::Initialize() {
    if (isInitialized_) {
        detail::WarnAlreadyInitialized(typeid(*this));
        return;
    }
    configNode_ = LoadConfig()->GetDeserializedPropertyTree<CrossPromoConfigNode>(
        CrossPromoConfigNode::NodeKey);
    assetsDownloadManager_->SetMaximumActiveDownloads(configNode_->maximumConcurrentDownloads);

    if (configNode_->waterfallsSource.empty()) {
        Log::Error(
            "Could not initialize Cross-Promotion service. The waterfall source is not set!");
        return;
    }
    const CrossPromoKindTable kinds = CrossPromoKinds::Current();
    const CrossPromoKind<IWaterfallsSource>* kind =
        kinds.FindWaterfallsSource(configNode_->waterfallsSource);
    // An unknown name, a kind without a factory and a factory returning null all end in the same
    // error below.
    std::shared_ptr<IWaterfallsSource> source = kind && kind->create ? kind->create() : nullptr;
    if (!source) {
        Log::Error(
            "Could not initialize Cross-Promotion service. The waterfall source instance type is "
            "not assignable to IWaterfallsSource!");
        return;
    }
    waterfallsSource_ = std::move(source);
    isInitialized_ = true;

    impressionTargets_ = CreateTargets(kinds.impressionTargets);
    clickTargets_ = CreateTargets(kinds.clickTargets);

    adFilter_->Initialize();
    embeddedSquareController_->Initialize();
    bannerController_->Initialize();
    interstitialController_->Initialize();
    rewardedController_->Initialize();

    // Comes last, so that the targets, the filter and the controllers are ready when the source
    // asks for a controller. The callback holds a weak link and returns null once the service is
    // gone.
    waterfallsSource_->Initialize([link = CrossPromoServiceLink(self_)](AdUnit adUnit) {
        CrossPromoService* service = Resolve(link);
        return service ? service->GetAdUnitController(adUnit) : nullptr;
    });
}

void CrossPromoService::Deinitialize() {
    // The source is shut down before the controllers it has access to.
    if (waterfallsSource_) waterfallsSource_->Deinitialize();
    if (!isInitialized_) return;
    DeinitializeTargets(impressionTargets_);
    DeinitializeTargets(clickTargets_);
    embeddedSquareController_->Deinitialize();
    bannerController_->Deinitialize();
    interstitialController_->Deinitialize();
    rewardedController_->Deinitialize();
    adFilter_->Deinitialize();
    assetsDownloadManager_->StopAllDownloads();
    // From here on the units have no configuration, so the calls without a placement fall back to
    // an empty one.
    configNode_.reset();
    isInitialized_ = false;
}

// Without a loaded configuration the placement is empty, and the answer is false.
bool CrossPromoService::IsAdAvailable(AdUnit adUnit) {
    const AdUnitConfiguration* configuration = GetAdUnitConfiguration(adUnit);
    return IsAdAvailable(adUnit, configuration
                                     ? std::string_view(configuration->defaultPlacementIdentifier)
                                     : std::string_view());
}

bool CrossPromoService::IsAdAvailable(AdUnit adUnit, std::string_view placement) {
    // Answered before the controller lookup, so an empty placement gives false even for an unknown
    // unit, where a named placement would throw.
    if (placement.empty()) return false;
    return GetAdUnitController(adUnit)->IsAdAvailableForPlacement(placement);
}

std::shared_ptr<IAd> CrossPromoService::GetAd(AdUnit adUnit) {
    const AdUnitConfiguration* configuration = GetAdUnitConfiguration(adUnit);
    return GetAd(adUnit, configuration ? std::string_view(configuration->defaultPlacementIdentifier)
                                       : std::string_view());
}

// Unlike IsAdAvailable, this passes an empty placement on to the controller.
std::shared_ptr<IAd> CrossPromoService::GetAd(AdUnit adUnit, std::string_view placement) {
    return GetAdUnitController(adUnit)->GetAdForPlacement(placement);
}

// Compares exact types, so a class derived from one of these four is rejected as unsupported.
AdUnit CrossPromoService::ConvertTypeToAdUnit(const std::type_info& type) {
    if (type == typeid(Banner)) return AdUnit::Banner;
    if (type == typeid(EmbeddedSquare)) return AdUnit::EmbeddedSquare;
    if (type == typeid(Interstitial)) return AdUnit::Interstitial;
    if (type == typeid(Rewarded)) return AdUnit::Rewarded;
    throw std::invalid_argument("Unsupported ad type: " + config_detail::TypeDisplayName(type));
}

std::shared_ptr<IAdUnitController> CrossPromoService::GetAdUnitController(AdUnit adUnit) const {
    switch (adUnit) {
        case AdUnit::EmbeddedSquare:
            return embeddedSquareController_;
        case AdUnit::Banner:
            return bannerController_;
        case AdUnit::Interstitial:
            return interstitialController_;
        case AdUnit::Rewarded:
            return rewardedController_;
    }
    ThrowAdUnitOutOfRange();
}

const AdUnitConfiguration* CrossPromoService::GetAdUnitConfiguration(AdUnit adUnit) const {
    // Checked before the configuration, so an unknown unit throws even when the service is not
    // initialised. A null result therefore means that no settings are loaded.
    if (!IsKnownAdUnit(adUnit)) ThrowAdUnitOutOfRange();
    if (!configNode_) return nullptr;
    switch (adUnit) {
        case AdUnit::EmbeddedSquare:
            // Points into configNode_, so the result must not be kept past Deinitialize or a new
            // Initialize.
            return &configNode_->embeddedSquareConfiguration;
        case AdUnit::Banner:
            return &configNode_->bannerConfiguration;
        case AdUnit::Interstitial:
            return &configNode_->interstitialConfiguration;
        case AdUnit::Rewarded:
            return &configNode_->rewardedConfiguration;
    }
    ThrowAdUnitOutOfRange();
}

bool CrossPromoService::CanShowAd(const AdFilterArgs& args) const {
    return adFilter_ ? adFilter_->CanShowAd(args) : false;
}

Task<> CrossPromoService::ExecuteClickAsync(AdUnit adUnit, DisplayedAdInfo info) {
    return WalkTargets(
        clickTargets_, [] {},
        [adUnit, info](IClickTarget& target) { return target.ExecuteClick(adUnit, info); },
        DispatchTexts{"[cp] Error when processing click.\n{0}",
                      "[cp] Could not find suitable target for invoking click!",
                      "[cp] Unexpected error while processing click.\n {0}."});
}

// Starts the walk without waiting for it; WalkTargets logs failures, as no caller sees the
// outcome.
void CrossPromoService::ExecuteImpression(AdUnit adUnit, DisplayedAdInfo info) {
    Forget(ExecuteImpressionAsync(adUnit, std::move(info)));
}

Task<> CrossPromoService::ExecuteImpressionAsync(AdUnit adUnit, DisplayedAdInfo info) {
    return WalkTargets(
        impressionTargets_,
        [link = CrossPromoServiceLink(self_), adUnit, placement = info.placementIdentifier] {
            if (CrossPromoService* service = Resolve(link))
                service->GetAdUnitController(adUnit)->AdvanceQueue(placement);
        },
        [adUnit, info](IImpressionTarget& target) {
            return target.ExecuteImpression(adUnit, info);
        },
        DispatchTexts{"[cp] Error when processing impression.\n{0}",
                      "[cp] Could not find suitable target for impression!",
                      "[cp] Unexpected error while processing impression.\n {0}."});
}

// The required asset service is the one the default downloader fetches through Core.
ServiceDeclaration CrossPromoService::Declaration() {
    return ServiceDeclaration::Class<CrossPromoService>(FullName)
        .RequiredServices<IAssetsService>()
        .InitializeAfterServices<IConsentService, IAdvertisingIdService,
                                 IApplicationMetadataService>();
}

}  // namespace tessary
