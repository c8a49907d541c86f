/*
 * Books each ad impression into a lifetime revenue sum and a persistent queue, then empties that
 * queue over HTTP from one routine. TrackImpression raises the sum, reports passed milestones,
 * appends the record and flushes the store before StartSending. SendingImpressionData posts the
 * front record until it gets a 200 and only then drops it, so records leave in arrival order. Two
 * parallel deques, the records and their serialised texts, must change together. Initialize has to
 * run before the first impression, as it loads the sum from which the milestone indexes are
 * derived.
 */
#include "sdk/revenue/AdImpressionTracker.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "analytics/IFirebaseService.h"
#include "analytics/facebook/IFacebookService.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "framework/config/EngineState.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "framework/threading/ExceptionText.h"
#include "framework/util/JsonLimits.h"
#include "framework/util/JsonReader.h"
#include "framework/util/TextUtility.h"
#include "platform/device/Device.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"
#include "sdk/Ravelin.h"

namespace ravelin {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The seams of one running engine.
struct TrackerState {
    // When set, this takes precedence over the HTTP transport a tracker builds for itself.
    std::shared_ptr<IImpressionTransport> transport;
    // Filled on first use by Attribution() when nothing was set.
    std::shared_ptr<IRevenueAttribution> attribution;
    // Empty means the system clock.
    std::function<std::int64_t()> unixSeconds;
    std::function<double()> attemptSeconds;
    // Empty means the address from the device settings.
    std::string endpoint;
};

TrackerState& State() {
    return tessary::EngineState<TrackerState>();
}

// Creates the device default lazily and keeps it in the engine state, so later calls share one
// object. Setting null clears it, and the next call builds a new default.
IRevenueAttribution& Attribution() {
    TrackerState& state = State();
    if (!state.attribution) state.attribution = MakeDeviceRevenueAttribution();
    return *state.attribution;
}

// The fallback is the steady clock, so a change of the system time during a send neither cuts an
// attempt short nor prolongs it.
double AttemptClock() {
    const TrackerState& state = State();
    if (state.attemptSeconds) return state.attemptSeconds();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Gives the seconds as text, so both timestamps enter a record as JSON strings and not as numbers.
std::string UnixSecondsText() {
    const TrackerState& state = State();
    const std::int64_t seconds = state.unixSeconds
                                     ? state.unixSeconds()
                                     : std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count();
    return std::to_string(seconds);
}

// Invalid UTF-8 in a value from outside is written as U+FFFD instead of failing the dump.
std::string Dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The shortest text that reads back as the same double ("0.1", "1", "0.21000000000000002").
std::string InvariantText(double value) {
    // The longest shortest-form double takes 24 characters, so the buffer cannot overflow and the
    // error code needs no check.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// A text member as it stands, another value in its JSON form, a missing one empty.
std::string TextField(const json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : Dump(*it);
}

// The invariant culture keeps the result independent of the device language. "true" and "True"
// pass; "1" or a padded " true" does not.
bool IsTrue(std::string_view value) {
    const tessary::Culture invariant = tessary::Culture::Invariant();
    return tessary::TextUtility::ToUpper(value, &invariant) == "TRUE";
}

// The loaded remote values, or null when the service is missing or has not loaded.
const tessary::RemoteConfigMap* LoadedRemoteConfig() {
    // The result points into the service's own map, so callers fetch it anew for each use and do
    // not keep it.
    auto* service = tessary::Core::GetService<tessary::IFirebaseRemoteConfigService>();
    if (!service || !service->IsRemoteConfigLoaded()) return nullptr;
    return &service->RemoteConfig();
}

// No loaded configuration, a missing key and any text other than "true" all count as off.
bool RemoteSwitchOn(const tessary::RemoteConfigMap* remote, const char* key) {
    if (!remote) return false;
    const auto it = remote->find(key);
    return it != remote->end() && IsTrue(it->second);
}

// A revenue that may be added to the lifetime sum without making it negative or not finite.
bool Addable(double sum, double revenue) {
    // Zero is accepted. A revenue of -0.5 or NaN fails at once, and 1e308 added to a sum of 1e308
    // fails because the result overflows to infinity.
    return std::isfinite(revenue) && revenue >= 0 && std::isfinite(sum + revenue);
}

// UTC in whole seconds, eight digits, a hyphen and six digits. Two calls within one second give
// the same text, which KeepDamagedQueue resolves with a counter.
std::string FileTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::array<char, 32> buffer{};
    const std::size_t n = std::strftime(buffer.data(), buffer.size(), "%Y%m%d-%H%M%S", &utc);
    return std::string(buffer.data(), n);
}

constexpr const char* LogPrefix = "AdImpressionTracker :: ";

// Containers deeper than `levels` below `value` become their JSON text, so that the stored list
// (an array of records) stays within the nesting every reader accepts. True when any did.
bool FlattenBelow(json& value, int levels) {
    // Scalars add no nesting, so they are left alone at any depth.
    if (!value.is_structured()) return false;
    // With levels = 1, {"a":{"b":1}} keeps its outer object, while the inner one is reached at
    // level 0 and becomes the string {"b":1}.
    if (levels == 0) {
        value = Dump(value);
        return true;
    }
    bool flattened = false;
    // The recursive call stands before the "||" on purpose: the other way round, the first
    // flattened child would short-circuit the rest and leave them too deep.
    for (json& child : value) flattened = FlattenBelow(child, levels - 1) || flattened;
    return flattened;
}

}  // namespace

// Each table must stay in ascending order, because the scans stop at the first threshold not
// passed. The leading 0 means that a fresh player with no revenue already stands at index 0.
// ReportFacebookMilestones also relies on index 10 of the last table being the threshold 1.
AdImpressionTracker::AdImpressionTracker()
    : revenueFloors{0, 0.1, 0.2, 0.3, 0.4, 0.5, 1, 2},
      revenueAppsFlyerFloors{0, 0.3, 0.4, 0.5, 0.7, 1, 2},
      fbImpressionFloors{0,   0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1,
                         1.5, 2,   2.5, 3,   3.5, 4,   4.5, 5,   10,  20,  50} {}

// ---- seams

void AdImpressionTracker::SetTransport(std::shared_ptr<IImpressionTransport> transport) {
    State().transport = std::move(transport);
}

void AdImpressionTracker::SetAttribution(std::shared_ptr<IRevenueAttribution> attribution) {
    State().attribution = std::move(attribution);
}

void AdImpressionTracker::SetUnixClock(std::function<std::int64_t()> unixSeconds) {
    State().unixSeconds = std::move(unixSeconds);
}

void AdImpressionTracker::SetAttemptClock(std::function<double()> seconds) {
    State().attemptSeconds = std::move(seconds);
}

void AdImpressionTracker::SetEndpoint(std::string endpoint) {
    State().endpoint = std::move(endpoint);
}

std::string AdImpressionTracker::Endpoint() {
    const TrackerState& state = State();
    if (!state.endpoint.empty()) return state.endpoint;
    return platform::Device::Current().Settings().ImpressionEndpointUrl();
}

// The tracker's own transport is cached and rebuilt only when the address differs from the one it
// was made for, so a changed endpoint takes effect at the next attempt.
IImpressionTransport& AdImpressionTracker::Transport() {
    if (const auto& replaced = State().transport) return *replaced;
    std::string endpoint = Endpoint();
    if (!transport_ || endpoint != transportEndpoint_) {
        transport_ = MakeHttpImpressionTransport(endpoint);
        transportEndpoint_ = std::move(endpoint);
    }
    return *transport_;
}

// ---- texts

std::string AdImpressionTracker::MilestoneEventName(double milestone) {
    // 0.5 gives "ad_revenue_over_0_5" and 1 gives "ad_revenue_over_1", since the shortest form has
    // no trailing zeros.
    std::string text = InvariantText(milestone);
    for (char& c : text)
        if (c == '.') c = '_';
    return "ad_revenue_over_" + text;
}

// Unlike MilestoneEventName, this always has two decimals: 1.5 prints as "1.50", is split at the
// dot and gives "ad_revenue_1_50_usd". The split needs a numeric locale that writes '.'.
std::string AdImpressionTracker::FacebookEventName(double milestone) {
    std::array<char, 64> buffer{};
    const int n = std::snprintf(buffer.data(), buffer.size(), "%.2f", milestone);
    std::string text(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::size_t dot = text.find('.');
    return "ad_revenue_" + text.substr(0, dot) + "_" + text.substr(dot + 1) + "_usd";
}

// Strips spaces, sign and group separators by hand, then lets from_chars read the rest, which
// ignores the locale. "1,234.5" gives 1234.5 and "(0.5)" gives -0.5.
double AdImpressionTracker::ParseRevenueText(std::string_view text) {
    // Any number style of the invariant culture: surrounding white space, a leading or
    // trailing sign or parentheses, group separators, a decimal point, an exponent.
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        negative = true;
        text = text.substr(1, text.size() - 2);
    } else if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    } else if (!text.empty() && (text.back() == '+' || text.back() == '-')) {
        // Reached only without a leading sign, so "5-" is -5, while "-5-" keeps its last sign and
        // is rejected below as trailing text.
        negative = text.back() == '-';
        text.remove_suffix(1);
    }
    std::string digits;
    digits.reserve(text.size());
    bool inFraction = false;
    for (const char c : text) {
        if (c == '.' || c == 'e' || c == 'E') inFraction = true;
        // A comma after the decimal point or exponent is kept, which makes from_chars stop early,
        // so "1.5,0" yields 0. A leading comma is kept too and fails the next check.
        if (c == ',' && !inFraction && !digits.empty()) continue;  // group separator
        digits.push_back(c);
    }
    // from_chars would itself accept a minus sign, "inf" or "nan". Demanding a digit or a point
    // first turns a second sign and those words into 0.
    if (digits.empty() ||
        !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
        return 0;
    double value = 0;
    const char* end = digits.data() + digits.size();
    const auto [last, error] = std::from_chars(digits.data(), end, value);
    // Trailing characters ("1.5x") and values out of range ("1e999") give 0 as well as plain
    // garbage.
    if (error != std::errc() || last != end || !std::isfinite(value)) return 0;
    return negative ? -value : value;
}

// ---- start

void AdImpressionTracker::Initialize() {
    // The order matters: the indexes are computed from the loaded revenue, so milestones passed in
    // earlier runs are not reported again.
    engine::PreferenceStore& prefs = GetEngine().Prefs();
    lifetimeRevenue = ParseRevenueText(prefs.GetString(LifetimeRevenueKey));
    CalculateActualFloors();
    CalculateActualFbFloor();
    impressionList = DeserializeImpressions();
    // Restores the pairing of list and texts, same length and same order, on which storing and
    // sending depend.
    impressionTexts_.clear();
    for (const ImpressionMap& record : impressionList) impressionTexts_.push_back(Dump(record));
    // Records left over from an earlier run go out now, without waiting for a new impression.
    StartSending();
}

void AdImpressionTracker::CalculateActualFloors() {
    // Finds the last threshold not above the revenue, or -1 when there is none. At 0.35 the first
    // table gives index 3 (0.3) and the AppsFlyer table index 1 (also 0.3).
    const auto lastPassed = [this](const std::vector<double>& floors) {
        int index = -1;
        for (std::size_t i = 0; i < floors.size() && floors[i] <= lifetimeRevenue; ++i)
            index = static_cast<int>(i);
        return index;
    };
    actualFloor = lastPassed(revenueFloors);
    actualAppsFlyerFloor = lastPassed(revenueAppsFlyerFloors);
}

void AdImpressionTracker::CalculateActualFbFloor() {
    int index = -1;
    for (std::size_t i = 0;
         i < fbImpressionFloors.size() && fbImpressionFloors[i] <= lifetimeRevenue; ++i)
        index = static_cast<int>(i);
    actualFbFloor = index;
}

// Text that does not parse, or is no array, is copied to a file and its key deleted. An array with
// some bad entries still yields its good ones, and its key stays until the next store rewrites it.
AdImpressionTracker::ImpressionList AdImpressionTracker::DeserializeImpressions() {
    engine::PreferenceStore& prefs = GetEngine().Prefs();
    if (!prefs.HasKey(ImpressionListKey)) return {};
    const std::string text = prefs.GetString(ImpressionListKey);
    tessary::JsonRead<json> read = tessary::ReadJson<json>(text);
    if (!read.Ok()) {
        tessary::Log::Error(
            std::string(LogPrefix) +
            "DeserializeImpressions :: Can't Deserialize impression list :: " + read.Problem());
        KeepDamagedQueue(text);
        prefs.DeleteKey(ImpressionListKey);
        return {};
    }
    ImpressionList list;
    if (!read.document->is_array()) {
        if (!text.empty()) KeepDamagedQueue(text);
        prefs.DeleteKey(ImpressionListKey);
        return list;
    }
    std::size_t skipped = 0;
    for (json& element : *read.document) {
        if (element.is_object())
            list.push_back(std::move(element));
        else
            ++skipped;
    }
    if (skipped > 0) {
        tessary::Log::Error(std::string(LogPrefix) +
                            "DeserializeImpressions :: Can't Deserialize impression list :: " +
                            std::to_string(skipped) + " of its entries are not objects");
        // The whole text is kept, because the next store writes only the entries that were objects
        // and the others would be lost.
        KeepDamagedQueue(text);
    }
    return list;
}

void AdImpressionTracker::KeepDamagedQueue(const std::string& text) const {
    const fs::path directory = GetEngine().App().PersistentDataPath();
    const std::string stem = std::string(ImpressionListKey) + ".damaged-" + FileTimestamp();
    fs::path file = directory / (stem + ".json");
    std::error_code ec;
    // Never overwrites an earlier copy: a second one in the same second gets the suffix "-2", the
    // next "-3". If the existence check itself fails it returns false, which ends the loop.
    for (int n = 2; fs::exists(file, ec); ++n)
        file = directory / (stem + "-" + std::to_string(n) + ".json");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing before the test brings out write errors that would otherwise stay hidden in the
    // buffer.
    out.flush();
    if (out)
        tessary::Log::Warning(
            std::string(LogPrefix) +
            "DeserializeImpressions :: the unreadable impression list is kept in " + file.string());
    else
        tessary::Log::Error(std::string(LogPrefix) +
                            "DeserializeImpressions :: the unreadable impression list could not "
                            "be kept in " +
                            file.string());
}

// ---- storing

void AdImpressionTracker::SaveLifetimeRevenue() {
    // Written in the shortest exact form, so ParseRevenueText reads back the same double. Nothing
    // is flushed here; during tracking, the forced store of the queue does that.
    GetEngine().Prefs().SetString(LifetimeRevenueKey, InvariantText(lifetimeRevenue));
}

void AdImpressionTracker::SerializeImpressions(const ImpressionList& list, bool forceSave) {
    engine::PreferenceStore& prefs = GetEngine().Prefs();
    if (list.empty()) {
        prefs.DeleteKey(ImpressionListKey);
    } else {
        // The cached texts stand in only for the tracker's own list, and only while both have
        // equal length. Any other list is serialised record by record.
        const bool own = &list == &impressionList && impressionTexts_.size() == list.size();
        // Two brackets plus one comma per record, one more than needed. For a foreign list the
        // texts are not counted, so the buffer may still grow.
        std::size_t size = 2 + list.size();
        if (own)
            for (const std::string& text : impressionTexts_) size += text.size();
        // Built in the same buffer each time: a long list is not allocated afresh.
        std::string& text = listText_;
        text.clear();
        text.reserve(size);
        text.push_back('[');
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) text.push_back(',');
            text += own ? impressionTexts_[i] : Dump(list[i]);
        }
        text.push_back(']');
        prefs.SetString(ImpressionListKey, text);
    }
    if (forceSave) prefs.Save();
}

void AdImpressionTracker::StoreImpressions(bool forceSave) {
    SerializeImpressions(impressionList, forceSave);
}

// ---- records

void AdImpressionTracker::AddFieldsToImpressionData(ImpressionMap& map,
                                                    std::string_view adMediation) const {
    // Assignment replaces fields of the same name that came with the impression.
    map["ad_mediation"] = std::string(adMediation);
    map["app_id"] = Ravelin::GetLocalParameter("appId");
    map["appsflyer_id"] = Attribution().AppsFlyerId();
    map["server_version"] = "v1";
    // Fixed when the record is queued, whereas request_timestamp is rewritten before each attempt.
    map["event_timestamp"] = UnixSecondsText();
}

void AdImpressionTracker::AddRequestTimestampToImpressionData(ImpressionMap& map) const {
    map["request_timestamp"] = UnixSecondsText();
}

float AdImpressionTracker::TimeForNextRetry() {
    // Successive failures wait 1, 8, 27, 64 seconds and so on, with no upper limit. A 200 answer
    // sets the count back to zero.
    failCount += 1;
    return failCount * failCount * failCount;
}

// ---- intake

AdImpressionTracker& AdImpressionTracker::Attach(IAdsProvider& provider,
                                                 engine::GameObject& providerObject) {
    // One tracker per provider: a second attach hands back the first.
    for (engine::GameObject* existing : providerObject.Children())
        if (existing->Name() == ObjectName)
            if (auto* tracker = existing->GetComponent<AdImpressionTracker>()) return *tracker;
    engine::GameObject& child =
        providerObject.GetEngine().CreateObject(ObjectName, &providerObject);
    // Initialised before it subscribes, so that the stored revenue and queue are in place when the
    // first impression arrives.
    auto& tracker = child.AddComponent<AdImpressionTracker>();
    tracker.Initialize();
    // The callback holds a handle instead of a raw pointer, since the provider's event list may
    // outlive the tracker.
    provider.ImpressionDataReadyEvent.Add(
        [handle = engine::Handle<AdImpressionTracker>(&tracker)](const ImpressionData& impression) {
            if (AdImpressionTracker* alive = handle.Get()) alive->OnImpressionDataReady(impression);
        });
    return tracker;
}

void AdImpressionTracker::OnImpressionDataReady(const ImpressionData& impression) {
    TrackImpression(&impression.allData, "IronSource", impression.revenue);
}

void AdImpressionTracker::TrackImpression(const ImpressionMap* impressionDict,
                                          std::string_view adMediation,
                                          std::optional<double> revenue) {
    if (!impressionDict || !impressionDict->is_object()) return;
    {
        // The revenue and the list are committed together, and flushed after that.
        const engine::PreferenceStore::Batch batch(GetEngine().Prefs());
        IncreaseLifetimeRevenue(revenue);
        // Must follow the increase, as it compares the thresholds with the new sum.
        ReportFacebookMilestones();

        // Works on a copy: the caller's map is const, and the record gains fields and may be
        // flattened.
        ImpressionMap record = *impressionDict;
        // The list and the record take two levels.
        if (FlattenBelow(record, tessary::JsonMaxDepth - 2))
            tessary::Log::Warning(
                std::string(LogPrefix) +
                "TrackImpression :: values nested too deep are kept as JSON text");
        AddFieldsToImpressionData(record, adMediation);
        // The text has to be made before the record is moved from, and both deques grow in the
        // same step.
        impressionTexts_.push_back(Dump(record));
        impressionList.push_back(std::move(record));
        StoreImpressions(true);
    }
    // Starts after the batch has closed, so the record is stored before any attempt to send it. If
    // the process ends during a send, the record is still queued at the next start.
    StartSending();
}

void AdImpressionTracker::IncreaseLifetimeRevenue(std::optional<double> revenue) {
    if (revenue) {
        if (Addable(lifetimeRevenue, *revenue)) {
            lifetimeRevenue += *revenue;
        } else {
            tessary::Log::Warning(
                std::string(LogPrefix) +
                "TrackImpression :: revenue refused :: " + InvariantText(*revenue));
            // Clearing the value skips the save at the end, since the sum has not changed.
            revenue.reset();
        }
    }

    auto* firebase = tessary::Core::GetService<tessary::IFirebaseService>();
    // One large revenue can pass several thresholds: from 0 to 0.35 logs 0.1, 0.2 and 0.3 and
    // leaves the index at 3. The comparison is strict, so a sum of exactly 0.1 does not log 0.1
    // yet.
    for (int i = actualFloor + 1;
         i < static_cast<int>(revenueFloors.size()) && lifetimeRevenue > revenueFloors[i]; ++i) {
        actualFloor = i;
        if (firebase) firebase->LogEventOnce(MilestoneEventName(revenueFloors[i]));
    }

    const bool appsFlyerOn = RemoteSwitchOn(LoadedRemoteConfig(), "AF_TRACKING_IMPRESSION");
    for (int i = actualAppsFlyerFloor + 1; i < static_cast<int>(revenueAppsFlyerFloors.size()) &&
                                           lifetimeRevenue > revenueAppsFlyerFloors[i];
         ++i) {
        // The index advances even while the switch is off, so milestones passed in that time are
        // not sent when it is turned on later.
        actualAppsFlyerFloor = i;
        if (appsFlyerOn) Attribution().SendEvent(MilestoneEventName(revenueAppsFlyerFloors[i]));
    }

    if (revenue) SaveLifetimeRevenue();
}

void AdImpressionTracker::ReportFacebookMilestones() {
    const tessary::RemoteConfigMap* remote = LoadedRemoteConfig();
    // Returning before the loop leaves the index where it was, so thresholds passed before the
    // configuration loads are reported by a later impression.
    if (!remote) return;
    auto* facebook = tessary::Core::GetService<tessary::IFacebookService>();
    // Reaching a threshold exactly is enough here, unlike in the two loops of
    // IncreaseLifetimeRevenue.
    for (int i = actualFbFloor + 1; i < static_cast<int>(fbImpressionFloors.size()) &&
                                    lifetimeRevenue >= fbImpressionFloors[i];
         ++i) {
        actualFbFloor = i;
        if (!facebook) continue;
        facebook->LogEvent(FacebookEventName(fbImpressionFloors[i]));
        // Index 10 is the threshold 1, and up to there the steps are 0.1 each, the amount logged.
        // Going from 0.95 to 2.1 logs events for 1, 1.5 and 2 but a single purchase.
        if (actualFbFloor <= 10 && RemoteSwitchOn(remote, "FB_TRACKING_IMPRESSION") &&
            facebook->IsSdkInitialized()) {
            facebook->LogPurchase(0.1f, "USD");
            tessary::Log::Info(std::string(LogPrefix) +
                               "SentImpressionToFacebook :: Log :: Purchase 0.1$");
        }
    }
}

// ---- sending

void AdImpressionTracker::StartSending() {
    // A second routine would post the same front record twice. The running one picks up appended
    // records by itself.
    if (impressionSending) return;
    StartRoutine(SendingImpressionData());
}

engine::Routine AdImpressionTracker::SendingImpressionData() {
    impressionSending = true;
    // The list is checked anew on each pass, so impressions that arrive during a wait are sent by
    // this same run.
    while (!impressionList.empty()) {
        ImpressionMap& record = impressionList.front();
        AddRequestTimestampToImpressionData(record);
        // The cached text is both the request body and this record's part of the next stored list,
        // so it must follow the new timestamp.
        impressionTexts_.front() = Dump(record);
        const auto mediation = record.find("ad_mediation");
        const bool moPub =
            mediation != record.end() && mediation->is_string() && *mediation == "MoPub";

        // One source per attempt, so giving up on a post does not cancel the retry.
        tessary::CancellationSource cancel;
        const tessary::Task<ImpressionAnswer> exchange = Transport().Post(
            moPub ? MoPubPath : IronSourcePath, impressionTexts_.front(), cancel.get_token());
        const double deadline = AttemptClock() + AttemptLimitSeconds;
        // Named: GCC destroys a temporary condition of a co_await inside a loop twice.
        engine::WaitUntil answered{
            [&exchange, deadline] { return exchange.IsCompleted() || AttemptClock() >= deadline; }};
        co_await std::move(answered);

        ImpressionAnswer answer;
        if (!exchange.IsCompleted()) {
            cancel.request_stop();
            answer.error = "no answer";
        } else if (exchange.IsSucceeded()) {
            answer = exchange.Result();
        } else {
            answer.error = tessary::ExceptionText(exchange.Exception());
        }
        // Any other outcome retries the same front record after the wait, so one failing record
        // holds back all those behind it.
        if (!answer.received || answer.status != 200) {
            co_await engine::WaitSeconds{TimeForNextRetry()};
            continue;
        }
        failCount = 0;
        // Only logs. A 200 whose body reports an error still removes the record, so it is not sent
        // again.
        HandleAnswer(answer);
        RemoveFirstImpression();
    }
    // Nothing suspends between the last empty check and this line, so no record can slip in unseen
    // on the main thread.
    impressionSending = false;
}

// An unreadable body, a non-object and a status other than "ok" differ only in the logged text;
// none of them reaches the sending loop.
void AdImpressionTracker::HandleAnswer(const ImpressionAnswer& answer) {
    tessary::JsonRead<json> read = tessary::ReadJson<json>(answer.body);
    std::string problem;
    if (!read.Ok())
        problem = read.Problem();
    else if (!read.document->is_object())
        problem = "the answer is not a JSON object";
    if (!problem.empty()) {
        tessary::Log::Error(
            std::string(LogPrefix) +
            "SendingImpressionData :: Can't Deserialize server response :: " + problem);
        return;
    }
    const json& document = *read.document;
    const auto status = document.find("status");
    if (status != document.end() && status->is_string() && *status == "ok") {
        tessary::Log::Info(std::string(LogPrefix) + "SendingImpressionData :: OK");
        return;
    }
    tessary::Log::Error(std::string(LogPrefix) + "SendingImpressionData :: Server Error :: " +
                        TextField(document, "message"));
}

void AdImpressionTracker::RemoveFirstImpression() {
    if (impressionList.empty()) return;
    impressionList.pop_front();
    impressionTexts_.pop_front();
    // Not flushed, unlike the store on intake. If the process ends before the shorter list is
    // saved, the record is loaded and sent again.
    StoreImpressions(false);
}

}  // namespace ravelin
