/*
 * Hands out house ads, manages the subscriptions of the one a mechanism holds, and reads the
 * settings that control their use. GetAd and RewardGranted first consult the replacements in
 * HouseAdsState and only then the cross-promotion classes. LoadedHouseAd gets its ad through GetAd
 * and pairs the handlers added in Load with their removal in Release. FollowRemoteConfig is how a
 * mechanism learns when to call ReadHouseAdSettings again.
 */
#include "sdk/mechanisms/HouseAds.h"

#include <utility>

#include "crosspromo/CrossPromoService.h"
#include "crosspromo/android/Rewarded.h"
#include "engine/core/Engine.h"
#include "framework/services/Core.h"
#include "framework/util/CultureNumber.h"
#include "sdk/Ravelin.h"

namespace ravelin {

namespace {

// Held as engine state; an empty function means the default behaviour applies.
struct HouseAdsState {
    HouseAds::Source source;
    HouseAds::RewardCheck rewardCheck;
};

HouseAdsState& State() {
    return engine::Engine::Get().State<HouseAdsState>();
}

}  // namespace

std::shared_ptr<tessary::IAd> HouseAds::GetAd(tessary::AdUnit unit) {
    const auto& state = State();
    if (state.source) return state.source(unit);
    // The service reads its settings when it starts: before that it has no ads to give.
    auto* service = tessary::Core::GetService<tessary::CrossPromoService>();
    if (!service || !service->IsInitialized()) return nullptr;
    return service->GetAd(unit);
}

std::optional<bool> HouseAds::RewardGranted(const tessary::IAd& ad) {
    const auto& state = State();
    if (state.rewardCheck) return state.rewardCheck(ad);
    if (const auto* rewarded = dynamic_cast<const tessary::Rewarded*>(&ad))
        return rewarded->GrantReward();
    return std::nullopt;
}

void HouseAds::SetSource(Source source) {
    State().source = std::move(source);
}
void HouseAds::SetRewardCheck(RewardCheck check) {
    State().rewardCheck = std::move(check);
}

bool LoadedHouseAd::Load(tessary::AdUnit unit, const HouseAdHandlers& handlers,
                         const std::function<bool(const tessary::IAd&)>& accept) {
    // The previous ad goes first, so after a false result nothing is loaded, even if an ad was
    // held before.
    Destroy();
    std::shared_ptr<tessary::IAd> ad = HouseAds::GetAd(unit);
    if (!ad || (accept && !accept(*ad))) return false;
    ad_ = std::move(ad);
    clicked_ = ad_->Clicked().Add(handlers.clicked);
    shown_ = ad_->Shown().Add(handlers.shown);
    hidden_ = ad_->Hidden().Add(handlers.hidden);
    showFailed_ = ad_->ShowFailed().Add(handlers.showFailed);
    return true;
}

// Only unsubscribes: ad_ stays set and the ad itself is not destroyed. The destructor relies on
// this to keep handlers from outliving their mechanism.
void LoadedHouseAd::Release() {
    if (!ad_) return;
    ad_->Clicked().Remove(clicked_);
    ad_->Shown().Remove(shown_);
    ad_->Hidden().Remove(hidden_);
    ad_->ShowFailed().Remove(showFailed_);
}

void LoadedHouseAd::Destroy() {
    if (!ad_) return;
    // Unsubscribing before the ad's own Destroy means that events it raises there no longer reach
    // the mechanism.
    Release();
    // Kept alive through its own Destroy, which may raise its lists.
    const std::shared_ptr<tessary::IAd> ad = std::move(ad_);
    ad_.reset();
    ad->Destroy();
}

// For the interval, "5" gives 5 with intervalParsed true, "abc" gives 0 with intervalParsed false,
// and an empty text leaves it unset. An unreadable maximum gives -1, which the mechanisms treat as
// no cap.
HouseAdSettings ReadHouseAdSettings(std::string_view possibleFirstKey, std::string_view intervalKey,
                                    std::string_view maxNumberKey) {
    HouseAdSettings settings;
    settings.possibleFirst = Ravelin::GetParameter(possibleFirstKey) == "TRUE";
    if (const std::string text = Ravelin::GetParameter(intervalKey); !text.empty()) {
        const auto parsed = tessary::ParseInt32(text);
        settings.intervalParsed = parsed.Ok();
        settings.interval = parsed.Ok() ? parsed.value : 0;
    }
    if (const std::string text = Ravelin::GetParameter(maxNumberKey); !text.empty()) {
        const auto parsed = tessary::ParseInt32(text);
        settings.maxNumber = parsed.Ok() ? parsed.value : -1;
    }
    return settings;
}

engine::CallbackToken FollowRemoteConfig(
    const std::function<void(const tessary::RemoteConfigMap&)>& read) {
    auto* remote = tessary::Core::GetService<tessary::IFirebaseRemoteConfigService>();
    if (!remote) return {};
    // The current values are delivered before subscribing, so a caller that comes after the load
    // does not have to wait for the next one. The caller keeps the token and removes it itself.
    if (remote->IsRemoteConfigLoaded()) read(remote->RemoteConfig());
    return remote->RemoteConfigLoadingSucceeded().Add(read);
}

}  // namespace ravelin
