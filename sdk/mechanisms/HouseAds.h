#pragma once
// What the ad mechanisms share about house ads: where they come from (the cross-promotion
// service of the running framework, replaceable in tests), one loaded house ad with the
// mechanism's four subscriptions, and the three settings that mix house ads in, read at every
// load of remote configuration.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "crosspromo/AdUnit.h"
#include "crosspromo/IAd.h"
#include "engine/events/CallbackList.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"

namespace ravelin {

class HouseAds {
  public:
    using Source = std::function<std::shared_ptr<tessary::IAd>(tessary::AdUnit)>;
    // Whether a house ad granted its reward; nothing when the ad is not a house rewarded ad.
    using RewardCheck = std::function<std::optional<bool>(const tessary::IAd&)>;

    // A fresh house ad of the unit's default placement, or null.
    [[nodiscard]] static std::shared_ptr<tessary::IAd> GetAd(tessary::AdUnit unit);
    [[nodiscard]] static std::optional<bool> RewardGranted(const tessary::IAd& ad);

    // For tests: replaces the source or the reward check on the running engine; empty restores
    // the cross-promotion service and its house rewarded ads.
    static void SetSource(Source source);
    static void SetRewardCheck(RewardCheck check);
};

// The handlers a mechanism subscribes to a loaded house ad.
struct HouseAdHandlers {
    std::function<void()> clicked;
    std::function<void()> shown;
    std::function<void()> hidden;
    std::function<void()> showFailed;
};

// One house ad in use by a mechanism; its subscriptions go when it is destroyed.
class LoadedHouseAd {
  public:
    LoadedHouseAd() = default;
    LoadedHouseAd(const LoadedHouseAd&) = delete;
    LoadedHouseAd& operator=(const LoadedHouseAd&) = delete;
    ~LoadedHouseAd() { Release(); }

    // Asks for an ad of the unit (an ad `accept` refuses counts as none) and subscribes the
    // handlers; whether one is loaded.
    bool Load(tessary::AdUnit unit, const HouseAdHandlers& handlers,
              const std::function<bool(const tessary::IAd&)>& accept = {});
    // Unsubscribes, destroys the ad and forgets it.
    void Destroy();

    [[nodiscard]] tessary::IAd* Get() const noexcept { return ad_.get(); }
    explicit operator bool() const noexcept { return ad_ != nullptr; }

  private:
    void Release();

    std::shared_ptr<tessary::IAd> ad_;
    engine::CallbackToken clicked_, shown_, hidden_, showFailed_;
};

// The three settings of a mechanism, read with Ravelin::GetParameter. An empty parameter is
// nothing (the current value stays).
struct HouseAdSettings {
    bool possibleFirst = false;    // the first parameter is exactly "TRUE"
    std::optional<int> interval;   // unparsable: 0
    bool intervalParsed = false;   // the interval text was a number
    std::optional<int> maxNumber;  // unparsable: -1
};
[[nodiscard]] HouseAdSettings ReadHouseAdSettings(std::string_view possibleFirstKey,
                                                  std::string_view intervalKey,
                                                  std::string_view maxNumberKey);

// Runs `read` now when remote configuration has loaded and subscribes it to every later load;
// the subscription's token, empty while the service does not exist yet.
[[nodiscard]] engine::CallbackToken FollowRemoteConfig(
    const std::function<void(const tessary::RemoteConfigMap&)>& read);

}  // namespace ravelin
