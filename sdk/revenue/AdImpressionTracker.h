#pragma once
// Turns the paid impressions the mediation SDK reports into: a stored queue of impression
// records sent one by one to the impression-data endpoint (retried with a cubic back-off until
// the server answers), the player's stored lifetime ad revenue, milestone events to Firebase,
// AppsFlyer and Facebook when that revenue passes fixed thresholds, and per-impression revenue
// events. Lives on the child "AdImpressionTracker" of the ads provider, which feeds it; main
// thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "sdk/ads/IAdsProvider.h"
#include "sdk/revenue/ImpressionTransport.h"
#include "sdk/revenue/RevenueAttribution.h"

namespace ravelin {

class AdImpressionTracker final : public engine::Component {
  public:
    static constexpr const char* ObjectName = "AdImpressionTracker";
    static constexpr const char* LifetimeRevenueKey = "QUILP_LIFETIME_REVENUE";
    static constexpr const char* ImpressionListKey = "MP_IMP_LIST";
    static constexpr const char* DisableSendingParameter =
        "RAVELIN_DISABLE_SENDING_IMPRESSION_DATA_IS";
    static constexpr const char* IronSourcePath = "send-data/ironsource/v1";
    static constexpr const char* MoPubPath = "send-data/v1";
    // A send attempt without an answer after this many seconds of wall-clock time is given up
    // and counted as a failed send (headless runs step game time faster than the network).
    static constexpr double AttemptLimitSeconds = 120.0;

    // An impression record: a JSON object.
    using ImpressionMap = nlohmann::json;
    using ImpressionList = std::deque<ImpressionMap>;

    AdImpressionTracker();

    // Reads the stored revenue and queue, computes the milestone indexes and starts sending.
    void Initialize();

    // Creates the child "AdImpressionTracker" of `providerObject` with its tracker, initialises it
    // and feeds it the provider's impressions (those that carry revenue, while sending is on).
    // The provider makes it when it starts; a later call returns that one.
    static AdImpressionTracker& Attach(IAdsProvider& provider, engine::GameObject& providerObject);
    // One impression of the provider: tracked as "IronSource".
    void OnImpressionDataReady(const ImpressionData& impression);

    // Adds the revenue, reports milestones, and queues the record (with the tracker's fields)
    // for sending. A null or non-object map does nothing. A revenue that is negative, not finite,
    // or would make the sum infinite is not added (warning); the record is queued all the same.
    void TrackImpression(const ImpressionMap* impressionDict, std::string_view adMediation,
                         std::optional<double> revenue);

    [[nodiscard]] double GetLifetimeRevenue() const noexcept { return lifetimeRevenue; }
    void SaveLifetimeRevenue();
    void CalculateActualFloors();
    void CalculateActualFbFloor();
    // The stored queue; a damaged text is logged, kept aside in the data directory and gives an
    // empty list.
    [[nodiscard]] ImpressionList DeserializeImpressions();
    // Stores `list` (deletes the key when it is empty); `forceSave` flushes the store.
    void SerializeImpressions(const ImpressionList& list, bool forceSave = false);
    void AddFieldsToImpressionData(ImpressionMap& map, std::string_view adMediation) const;
    void AddRequestTimestampToImpressionData(ImpressionMap& map) const;
    // Increments failCount and returns its cube: the seconds to wait before the next attempt.
    float TimeForNextRetry();

    [[nodiscard]] float FailCount() const noexcept { return failCount; }
    [[nodiscard]] bool ImpressionSending() const noexcept { return impressionSending; }
    [[nodiscard]] const ImpressionList& Impressions() const noexcept { return impressionList; }
    [[nodiscard]] int ActualFloor() const noexcept { return actualFloor; }
    [[nodiscard]] int ActualAppsFlyerFloor() const noexcept { return actualAppsFlyerFloor; }
    [[nodiscard]] int ActualFbFloor() const noexcept { return actualFbFloor; }
    [[nodiscard]] const std::vector<double>& RevenueFloors() const noexcept {
        return revenueFloors;
    }
    [[nodiscard]] const std::vector<double>& RevenueAppsFlyerFloors() const noexcept {
        return revenueAppsFlyerFloors;
    }
    [[nodiscard]] const std::vector<double>& FbImpressionFloors() const noexcept {
        return fbImpressionFloors;
    }

    // Seams of the running engine; null or empty restores the default.
    static void SetTransport(std::shared_ptr<IImpressionTransport> transport);
    static void SetAttribution(std::shared_ptr<IRevenueAttribution> attribution);
    static void SetUnixClock(std::function<std::int64_t()> unixSeconds);
    // Seconds on a monotonic clock, for the attempt limit (the steady clock by default).
    static void SetAttemptClock(std::function<double()> seconds);
    // The endpoint's address: this when set, else the sandbox's servers setting.
    static void SetEndpoint(std::string endpoint);
    [[nodiscard]] static std::string Endpoint();

    // "ad_revenue_over_0_1" for 0.1; "ad_revenue_0_10_usd" for 0.1.
    [[nodiscard]] static std::string MilestoneEventName(double milestone);
    [[nodiscard]] static std::string FacebookEventName(double milestone);
    // "QUILP_LIFETIME_REVENUE"'s text as a number, 0 when it does not parse or is not finite.
    [[nodiscard]] static double ParseRevenueText(std::string_view text);

  private:
    void IncreaseLifetimeRevenue(std::optional<double> revenue);
    void ReportFacebookMilestones();
    void StartSending();
    engine::Routine SendingImpressionData();
    void HandleAnswer(const ImpressionAnswer& answer);
    void RemoveFirstImpression();
    void StoreImpressions(bool forceSave);
    void KeepDamagedQueue(const std::string& text) const;
    [[nodiscard]] IImpressionTransport& Transport();

    float failCount = 0;
    bool impressionSending = false;
    ImpressionList impressionList;
    std::vector<double> revenueFloors;
    int actualFloor = 0;
    std::vector<double> revenueAppsFlyerFloors;
    int actualAppsFlyerFloor = 0;
    std::vector<double> fbImpressionFloors;
    int actualFbFloor = 0;
    double lifetimeRevenue = 0;

    // The serialised form of each queued record, in queue order: rewriting the stored list
    // joins these instead of serialising every record again.
    std::deque<std::string> impressionTexts_;
    // The stored list's text as last written.
    std::string listText_;
    std::shared_ptr<IImpressionTransport> transport_;
    std::string transportEndpoint_;
};

}  // namespace ravelin
