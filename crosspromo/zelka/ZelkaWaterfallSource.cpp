/*
 * Asks the cross-promotion server for queues of house ads and hands each requested unit's entries
 * to its controller. Initialize stores the settings and application identifier, then the consent
 * status picks the path: a grant fetches the advertising identifier before the query, a denial
 * queries without a fetch, and Unknown waits for a change. QueryService builds the request,
 * SendQueueRequest posts it with retries, and ProcessResponse passes the parsed elements to
 * ConvertAndHand. Work under way owns the shared State, so it can outlast the source.
 */
#include "crosspromo/zelka/ZelkaWaterfallSource.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "crosspromo/targets/TargetAddresses.h"
#include "crosspromo/zelka/ZelkaConfigNode.h"
#include "crosspromo/zelka/ZelkaWireRecords.h"
#include "framework/logging/Log.h"
#include "framework/util/TextUtility.h"
#include "framework/web/HttpClient.h"
#include "metadata/IApplicationMetadataService.h"
#include "privacy/adid/IAdvertisingIdService.h"
#include "privacy/consent/IConsentService.h"

namespace tessary {

namespace {

// Problem lines logged for one answer at most; a hostile answer cannot flood the log.
constexpr std::size_t MaxProblemLines = 20;

// An absent field and an empty one become the same text here, so later checks need only test for
// empty.
std::string Text(const OptionalText& text) {
    return text.value_or(std::string());
}

// With 25 problems it writes 20 lines and then one saying that 5 more are not shown.
void LogProblems(const wire::WireProblems& problems) {
    const std::size_t shown = std::min(problems.size(), MaxProblemLines);
    for (std::size_t i = 0; i < shown; ++i)
        Log::Warning("[zelka] Queue response: " + problems[i] + ".");
    if (problems.size() > shown)
        Log::WarningFormat("[zelka] Queue response: {0} more problems not shown.",
                           problems.size() - shown);
}

}  // namespace

// Must be owned by a shared_ptr: the consent paths use shared_from_this() for coroutines and
// weak_from_this() for the handler.
struct ZelkaWaterfallSource::State : std::enable_shared_from_this<State> {
    explicit State(ZelkaEnvironment env) : environment(std::move(env)) {}

    ZelkaEnvironment environment;
    // Emptied by Deinitialize, which is how an answer that arrives later is kept from the
    // controllers.
    AdUnitControllerLookup lookup;
    // The settings as read by the last Initialize; a change made afterwards has no effect until it
    // runs again.
    std::shared_ptr<ZelkaConfigNode> configNode;
    // Only FetchIdentifierAndQuery changes this. The Denied path skips that step and sends the
    // value held here, ZeroAdvertisingId unless an earlier fetch replaced it.
    OptionalText idfa = std::string(ZeroAdvertisingId);
    OptionalText idfv;
    OptionalText appId;
    HttpClient client;
    // The consent service listened to while the advertising-identifier answer is Unknown.
    IConsentService* consentListened = nullptr;
    engine::CallbackToken consentToken;

    void ProcessConsentStatus(IConsentService& consent, ConsentStatus status);
    void OnConsentStatusChanged(ConsentType type, ConsentStatus status);
    void StopListening();
    void ConvertAndHand(AdUnit unit, const auto& elements, const ZelkaConfigNode& config);
};

namespace {

using State = ZelkaWaterfallSource::State;

Task<void> SendQueueRequest(std::shared_ptr<State> state, std::shared_ptr<ZelkaConfigNode> config,
                            QueuePayload payload);

// Builds the queue request and sends it; nothing is sent when there is nothing to ask.
Task<void> QueryService(std::shared_ptr<State> state) {
    // An own reference, so that Deinitialize can reset configNode while the request is still using
    // the settings.
    std::shared_ptr<ZelkaConfigNode> config = state->configNode;
    // Initialize takes the identifier from the metadata service; without that service it is
    // nullopt and the query ends here.
    if (!state->appId || state->appId->empty()) {
        Log::Warning(
            "[zelka] App Id is not set in Zelka Config Node. Won't query service for ads.");
        co_return;
    }
    if (!config || !(config->queryForBanners || config->queryForEmbeddedSquare ||
                     config->queryForInterstitials || config->queryForRewarded)) {
        Log::Warning(
            "[zelka] There's no ad unit for which 'Use' is marked as 'true' in the Zelka Config "
            "Node. Won't query service for ads.");
        co_return;
    }
    QueuePayload payload;
    // Read only now, so a fetch has to finish before this coroutine is started.
    payload.idfa = state->idfa;
    payload.idfv = state->idfv;
    payload.appId = state->appId;
    payload.deviceRegion = state->environment.deviceRegion();
    payload.deviceLanguage = state->environment.deviceLanguage();
    // The server's name for the embedded square is "video". With only banners and rewarded
    // switched on, the list is "banner", "rewarded".
    if (config->queryForBanners) payload.adUnits.emplace_back("banner");
    if (config->queryForEmbeddedSquare) payload.adUnits.emplace_back("video");
    if (config->queryForInterstitials) payload.adUnits.emplace_back("interstitial");
    if (config->queryForRewarded) payload.adUnits.emplace_back("rewarded");
    co_await SendQueueRequest(std::move(state), std::move(config), std::move(payload));
}

// A missing service, a null answer or an answer with an error message all lead to
// ZeroAdvertisingId, and the query still goes out. An exception from the service is different: it
// jumps to the handler below and no query is sent.
Task<void> FetchIdentifierAndQuery(std::shared_ptr<State> state) {
    try {
        IAdvertisingIdService* service =
            state->environment.advertisingId ? state->environment.advertisingId() : nullptr;
        if (!service) {
            Log::Warning(
                "[zelka] Advertisements service is not available in the project, and the "
                "advertising identifier can't be fetched");
            state->idfa = std::string(ZeroAdvertisingId);
        } else {
            const std::shared_ptr<const AdvertisingIdInfo> info =
                co_await service->GetAdvertisingIdInfoAsync();
            state->idfa =
                info ? AdvertisingIdFrom(*info) : OptionalText(std::string(ZeroAdvertisingId));
        }
        // The exchange logs its own failures; what reaches here failed in the set-up.
        co_await QueryService(state);
    } catch (const TaskCancelled&) {
        // Passed on, so that a cancelled task is not logged as a failed fetch.
        throw;
    } catch (const std::exception& error) {
        Log::Error(std::string("[zelka] Error fetching Advertising Identifier. ") + error.what());
    }
}

// A queue answer as the transfer thread leaves it: a successful body is parsed there, so that a
// large queue is no hitch in the frame and its text is never copied.
struct QueueAnswer {
    long status = 0;
    std::string badRequestBody;                         // of a 400, for the log
    std::shared_ptr<const ParsedQueueResponse> parsed;  // of a 2xx other than 204
};

// Runs on the transfer thread, so it touches only the response and takes nothing from the State.
// For a 204 or a failure other than 400 just the status is kept, and parsed stays null.
QueueAnswer ReadQueueAnswer(HttpResponse& response) {
    QueueAnswer answer;
    answer.status = response.status;
    if (response.status == 400) {
        answer.badRequestBody = std::move(response.body);
    } else if (response.IsSuccess() && response.status != 204) {
        answer.parsed =
            std::make_shared<const ParsedQueueResponse>(ParseQueueResponse(response.body));
    }
    return answer;
}

void ProcessResponse(State& state, const ZelkaConfigNode& config,
                     const ParsedQueueResponse& parsed) {
    LogProblems(parsed.problems);
    if (!parsed.response) {
        Log::Warning("[zelka] Queue response was successful, but the response body is null!");
        return;
    }
    const QueueResponse& response = *parsed.response;
    // A differing identifier is only logged; the queues are still used.
    if (response.app != state.appId)
        Log::WarningFormat(
            "[zelka] Queue response has a different app id than queried!. Queried: `{0}` Got: "
            "`{1}`",
            Text(state.appId), Text(response.app));
    const QueueAdUnits& units = *response.adUnits;
    // Generic because the units have different element types. A unit that was not asked for is
    // ignored even if the answer has it. An absent or empty queue only gives the warning: the
    // controller is not called and gets no empty list.
    const auto hand = [&](bool asked, AdUnit unit, const auto& elements, const char* warning) {
        if (!asked) return;
        if (elements && !elements->empty()) {
            state.ConvertAndHand(unit, *elements, config);
        } else {
            Log::Warning(warning);
        }
    };
    hand(config.queryForBanners, AdUnit::Banner, units.banner,
         "[zelka] Response for banners was successful, but the queue is empty!");
    hand(config.queryForEmbeddedSquare, AdUnit::EmbeddedSquare, units.video,
         "[zelka] Response for embedded squares was successful, but the queue is empty!");
    hand(config.queryForInterstitials, AdUnit::Interstitial, units.interstitial,
         "[zelka] Response for interstitials was successful, but the queue is empty!");
    hand(config.queryForRewarded, AdUnit::Rewarded, units.rewarded,
         "[zelka] Response for rewarded was successful, but the queue is empty!");
}

// Address and body are built once, so each attempt sends the same text. Attempts end on a 2xx, on
// a 400 or when MaxAttempts is reached; no response or another status leads to a wait and a new
// attempt. Exceptions other than cancellation are logged here and do not reach the caller.
Task<void> SendQueueRequest(std::shared_ptr<State> state, std::shared_ptr<ZelkaConfigNode> config,
                            QueuePayload payload) {
    try {
        const std::string url = ReplaceUrlPath(config->serviceUrl, ZelkaWaterfallSource::QueuePath);
        const std::string body = wire::ToJsonText(payload);
        for (int attempt = 1; attempt <= ZelkaWaterfallSource::MaxAttempts; ++attempt) {
            Log::InfoFormat("Querying {0} on attempt {1} of {2}", url, attempt,
                            ZelkaWaterfallSource::MaxAttempts);
            // Declared inside the loop, so an attempt without a response cannot see the status of
            // the one before.
            std::optional<QueueAnswer> response;
            try {
                HttpRequest request;
                request.method = "POST";
                request.url = url;
                // Copied, not moved, because the next attempt and the log line for a 400 need the
                // text again.
                request.body = body;
                request.headers.emplace_back("Content-Type", std::string(JsonContentType));
                response = co_await state->client.SendAsync<QueueAnswer>(std::move(request),
                                                                         ReadQueueAnswer);
            } catch (const HttpRequestError&) {
                // A failed attempt without a response.
            }
            // Zero stands for no response; it fails both tests below and so takes the retry path.
            const long status = response ? response->status : 0;
            // The next attempt would send the same body, so a rejected request is not repeated.
            if (status == 400) {
                Log::Error("[zelka] Bad Request. No retry attempts will be made.\nRequest sent:" +
                           body + "\nResponse received:" + response->badRequestBody);
                co_return;
            }
            if (status >= 200 && status <= 299) {
                // Must come before parsed is used, since ReadQueueAnswer leaves it null for a 204.
                if (status == 204) {
                    Log::Info(
                        "[zelka] queue request was successful, but no content is available for "
                        "this app.");
                } else {
                    ProcessResponse(*state, *config, *response->parsed);
                }
                co_return;
            }
            const std::string statusName = status == 0 ? std::string("0") : HttpStatusName(status);
            Log::WarningFormat(
                "[zelka] Could not fetch data from server on attempt {0} of {1}. Http return "
                "code: {2}. Waiting {3} seconds to retry.",
                attempt, ZelkaWaterfallSource::MaxAttempts, statusName,
                static_cast<int>(ZelkaWaterfallSource::RetryWaitSeconds));
            // Tested before the wait, so n attempts have n - 1 waits between them and the last
            // failure ends at once.
            if (attempt == ZelkaWaterfallSource::MaxAttempts) {
                Log::ErrorFormat("[zelka] Could not fetch queue data after {0} failed attempts.",
                                 ZelkaWaterfallSource::MaxAttempts);
                co_return;
            }
            // Suspends the coroutine instead of blocking the thread; the state parameter keeps the
            // client alive for the next attempt.
            co_await state->environment.wait(ZelkaWaterfallSource::RetryWaitSeconds);
        }
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& error) {
        Log::ErrorFormat("[zelka] Exception during communication with server.\n{0}",
                         std::string(error.what()));
    }
}

// The waterfall entry of one answer element; nullopt (logged) when its files are no web
// addresses.
template <class Element>
std::optional<WaterfallEntry> MakeEntry(AdUnit unit, const Element& element,
                                        const ZelkaConfigNode& config, float bannerWidth) {
    WaterfallEntry entry;
    entry.internalId = Text(element.appId);
    entry.targetPlacement = "default";
    entry.impressionUrl = Text(element.impressionUrl);
    entry.clickUrl = Text(element.clickUrl);
    entry.displayName = Text(element.appName);
    entry.mediaType = Text(element.appType);
    entry.appStoreProductPageId = Text(element.appStoreProductPageId);
    entry.alternativeClickUrl = Text(element.alternativeClickUrl);
    std::string creative;
    const auto& assets = element.assets;
    // The branch is picked at compile time by the members the element's assets type has. Assets
    // with an ipad file use the banner page from the settings, assets with an html file bring
    // their own host page, and the rest have a video alone.
    if constexpr (requires { assets->ipad; }) {
        entry.hostAssetUrl = config.bannerHtmlContainer;
        // The limit is exclusive: a width of 700 takes the standard file and 701 the ipad one. The
        // 320 that ConvertAndHand uses without a width source therefore gives the standard file.
        if (assets) creative = Text(bannerWidth > 700.0f ? assets->ipad : assets->standard);
    } else if constexpr (requires { assets->html; }) {
        if (assets) {
            entry.hostAssetUrl = Text(assets->html);
            creative = Text(assets->video);
        }
    } else {
        if (assets) creative = Text(assets->video);
    }
    // The creative's address also serves as the creation identifier. Without assets both are
    // empty.
    entry.contentAssetsUrl[WaterfallEntry::ContentKey] = creative;
    entry.creationId = creative;
    // An empty address passes, and one that is set but no web address drops the whole entry. For
    // banners the host page comes from the settings, so a bad bannerHtmlContainer drops every
    // banner in the queue.
    for (const std::string* file : {&creative, &entry.hostAssetUrl}) {
        if (file->empty() || IsWebAddress(*file)) continue;
        Log::WarningFormat(
            "[zelka] Skipped a {0} creation of '{1}': '{2}' is not an http or https address.",
            AdUnitName(unit), entry.internalId, *file);
        return std::nullopt;
    }
    return entry;
}

}  // namespace

// Keeps the server's order and closes the gaps left by skipped elements: five elements with one
// bad address give four entries.
void State::ConvertAndHand(AdUnit unit, const auto& elements, const ZelkaConfigNode& config) {
    // After Deinitialize the lookup is empty, so a late answer ends here with the log line.
    std::shared_ptr<IAdUnitController> controller = lookup ? lookup(unit) : nullptr;
    if (!controller) {
        Log::Error("[zelka] Could not communicate with Ad Controller to set waterfalls data");
        return;
    }
    // Asked once per queue, so all its entries are chosen for the same width.
    const float width = environment.bannerWidth ? environment.bannerWidth() : 320.0f;
    std::vector<WaterfallEntry> entries;
    entries.reserve(elements.size());
    for (const auto& element : elements)
        if (auto entry = MakeEntry(unit, element, config, width))
            entries.push_back(std::move(*entry));
    // Also called when every element was skipped; the controller then gets an empty list.
    controller->SetWaterfallsData(entries);
}

// Unknown only registers a handler, and no request goes out until the status changes. Granted and
// Denied start one query and register nothing, so later changes of consent are not followed until
// Initialize runs again.
void State::ProcessConsentStatus(IConsentService& consent, ConsentStatus status) {
    switch (status) {
        case ConsentStatus::Unknown:
            consentListened = &consent;
            // A weak reference, so the handler neither keeps the State alive nor acts once it is
            // gone.
            consentToken = consent.ConsentStatusChanged().Add(
                [weak = weak_from_this()](ConsentType type, ConsentStatus changed) {
                    if (auto self = weak.lock()) self->OnConsentStatusChanged(type, changed);
                });
            return;
        case ConsentStatus::Granted:
            Forget(FetchIdentifierAndQuery(shared_from_this()));
            return;
        case ConsentStatus::Denied:
            Forget(QueryService(shared_from_this()));
            return;
    }
    throw ArgumentOutOfRangeException("status", "Unsupported ConsentStatus");
}

// The service is remembered first because StopListening clears the pointer. The old handler has to
// go before the status is processed: a second Unknown registers a new one and would overwrite the
// token needed to remove the old. Changes of other consent types leave the registration as it is.
void State::OnConsentStatusChanged(ConsentType type, ConsentStatus status) {
    if (type != ConsentType::AdvertisingIdentifier) return;
    IConsentService* consent = consentListened;
    StopListening();
    if (consent) ProcessConsentStatus(*consent, status);
}

void State::StopListening() {
    if (consentListened) consentListened->ConsentStatusChanged().Remove(consentToken);
    consentListened = nullptr;
    consentToken = {};
}

ZelkaWaterfallSource::ZelkaWaterfallSource() : ZelkaWaterfallSource(ZelkaEnvironment::FromCore()) {}

ZelkaWaterfallSource::ZelkaWaterfallSource(ZelkaEnvironment environment)
    : state_(std::make_shared<State>(std::move(environment))) {}

// Ends only the registration. A query under way still hands over its answer unless Deinitialize
// has emptied the lookup.
ZelkaWaterfallSource::~ZelkaWaterfallSource() {
    state_->StopListening();
}

// The lookup, settings and application identifier are stored before the consent is looked at,
// because ProcessConsentStatus may start a query that reads them.
void ZelkaWaterfallSource::Initialize(AdUnitControllerLookup getAdUnitController) {
    State& state = *state_;
    state.lookup = std::move(getAdUnitController);
    state.configNode = state.environment.config ? state.environment.config() : nullptr;
    IApplicationMetadataService* metadata =
        state.environment.metadata ? state.environment.metadata() : nullptr;
    state.appId = metadata ? OptionalText(metadata->StoreApplicationIdentifier()) : std::nullopt;
    state.idfv.reset();
    Log::Info("Initializing ZELKA waterfall source");

    IConsentService* consent = state.environment.consent ? state.environment.consent() : nullptr;
    if (consent) {
        state.ProcessConsentStatus(*consent,
                                   consent->GetConsentStatus(ConsentType::AdvertisingIdentifier));
        return;
    }
    Log::Warning(
        "[zelka] Consent Service implementation is not available in project. App might be liable "
        "for using IDFA w/o consent.");
    // Without a consent service the source goes the same way as with a grant.
    Forget(FetchIdentifierAndQuery(state_));
}

// Does not stop a request under way; it has its own reference to the settings, and its answer is
// dropped in ConvertAndHand for want of a lookup.
void ZelkaWaterfallSource::Deinitialize() {
    state_->lookup = {};
    state_->configNode.reset();
    state_->StopListening();
}

// Completes at once with a default-built SignResponse whatever the arguments; no request is sent
// and the pointer is never null.
Task<std::shared_ptr<IAdSignature>> ZelkaWaterfallSource::GetSkAdNetworkSignatureAsync(
    std::string promotedAppId, AdUnit adUnit, std::uint16_t fidelityType) {
    (void)promotedAppId;
    (void)adUnit;
    (void)fidelityType;
    return Task<std::shared_ptr<IAdSignature>>::FromResult(
        std::shared_ptr<IAdSignature>(std::make_shared<SignResponse>()));
}

}  // namespace tessary
