/*
 * Posts one "display" event for each accepted impression, carrying the advertising identifier only
 * as far as consent allows. Initialize stores the application identifier in a shared State and, on
 * a grant or without a consent service, starts a fetch that stores the advertising identifier
 * there. ExecuteImpression copies that identifier, asks for the consents again and awaits
 * SendEvent, which logs failures. Fetches and sends own the State, so they can finish after the
 * target is gone.
 */
#include "crosspromo/zelka/ZelkaImpressionTarget.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>
#include <utility>

#include "crosspromo/zelka/ZelkaConfigNode.h"
#include "crosspromo/zelka/ZelkaWireRecords.h"
#include "framework/logging/Log.h"
#include "framework/services/Exceptions.h"
#include "framework/util/TextUtility.h"
#include "framework/web/HttpClient.h"
#include "privacy/adid/IAdvertisingIdService.h"
#include "privacy/consent/IConsentService.h"

namespace tessary {

namespace {

// Names the dynamic type of the error for the log, so a std::logic_error caught as std::exception
// reads "std::logic_error". The demangler allocates its result with malloc, hence the std::free
// deleter; if it fails, the raw type name is used.
std::string KindOf(const std::exception& error) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get())
                                    : std::string(typeid(error).name());
}

// The embedded square goes out as "default" here, while the queue request in the waterfall source
// calls the same unit "video". A value outside the four cases falls out of the switch to the
// throw.
const char* PlacementName(AdUnit unit) {
    switch (unit) {
        case AdUnit::Banner:
            return "banner";
        case AdUnit::Interstitial:
            return "interstitial";
        case AdUnit::Rewarded:
            return "rewarded";
        case AdUnit::EmbeddedSquare:
            return "default";
    }
    throw ArgumentOutOfRangeException("adUnit", "Unsupported AdUnit " + AdUnitName(unit));
}

}  // namespace

// Must be created through std::make_shared, because OnAdvertisingIdentifierStatus calls
// shared_from_this() to give the fetch its own reference.
struct ZelkaImpressionTarget::State : std::enable_shared_from_this<State> {
    explicit State(ZelkaEnvironment env) : environment(std::move(env)) {}

    ZelkaEnvironment environment;
    // Holds ZeroAdvertisingId until a fetch succeeds, so an impression shown before then carries
    // that value.
    OptionalText idfa = std::string(ZeroAdvertisingId);
    OptionalText idfv;
    OptionalText appId;
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>();
    // Not owned. It is set exactly while a handler is registered, and the service has to live as
    // long as the registration because StopListening calls it.
    IConsentService* consentListened = nullptr;
    engine::CallbackToken consentToken;

    IConsentService* Consent() const {
        return environment.consent ? environment.consent() : nullptr;
    }
    void OnAdvertisingIdentifierStatus(ConsentStatus status);
    // Clearing the pointer makes a repeated call do nothing, so Initialize, Deinitialize and the
    // destructor can each call it in any order.
    void StopListening() {
        if (consentListened) consentListened->ConsentStatusChanged().Remove(consentToken);
        consentListened = nullptr;
        consentToken = {};
    }
};

namespace {

using State = ZelkaImpressionTarget::State;

// The state comes by value so that the coroutine keeps it alive across the await.
Task<void> FetchIdentifier(std::shared_ptr<State> state) {
    try {
        IAdvertisingIdService* service =
            state->environment.advertisingId ? state->environment.advertisingId() : nullptr;
        if (!service) {
            state->idfa = std::string(ZeroAdvertisingId);
            co_return;
        }
        const std::shared_ptr<const AdvertisingIdInfo> info =
            co_await service->GetAdvertisingIdInfoAsync();
        // A null answer, like the logged failure below, leaves the identifier stored earlier in
        // place.
        if (info) state->idfa = AdvertisingIdFrom(*info);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& error) {
        Log::Error(std::string("[zelka] Error fetching Advertising Identifier. ") + error.what());
    }
}

Task<void> SendEvent(std::shared_ptr<State> state, std::string body) {
    try {
        const std::shared_ptr<ZelkaConfigNode> config =
            state->environment.config ? state->environment.config() : nullptr;
        // Caught by the last handler below, so missing settings end as a logged client-side
        // failure and not as an error for the caller.
        if (!config) throw std::logic_error("The \"CrossPromo.Zelka\" settings are missing.");
        const std::string url =
            ReplaceUrlPath(config->serviceUrl, ZelkaImpressionTarget::EventPath);
        const std::shared_ptr<HttpClient> client = state->client;
        const HttpResponse response =
            co_await client->PostAsync(url, body, std::string(JsonContentType));
        // A refused event is logged with its payload and dropped; there is no retry.
        if (!response.IsSuccess())
            Log::ErrorFormat(
                "[zelka] Impression event failed server-side.\nHttp code:{0}\nMessage:\n{1}\n"
                "Payload: {2}",
                HttpStatusName(response.status), response.body, body);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const HttpRequestError& error) {
        Log::WarningFormat("[zelka] Failed to send impression event.\nException:{0}\nMessage:\n{1}",
                           error.Source(), std::string(error.what()));
    } catch (const std::exception& error) {
        Log::ErrorFormat(
            "[zelka] Impression event failed client-side.\nException:{0}\nMessage:\n{1}",
            KindOf(error), std::string(error.what()));
    }
}

}  // namespace

// Only a grant causes work. Unknown and Denied leave a fetched identifier in the State, and
// ExecuteImpression withholds it when it sends.
void State::OnAdvertisingIdentifierStatus(ConsentStatus status) {
    switch (status) {
        case ConsentStatus::Granted:
            Forget(FetchIdentifier(shared_from_this()));
            return;
        case ConsentStatus::Unknown:
        case ConsentStatus::Denied:
            return;
    }
    Exceptions::Throw(ArgumentOutOfRangeException("status", "Unsupported ConsentStatus"));
}

ZelkaImpressionTarget::ZelkaImpressionTarget()
    : ZelkaImpressionTarget(ZelkaEnvironment::FromCore()) {}

ZelkaImpressionTarget::ZelkaImpressionTarget(ZelkaEnvironment environment)
    : state_(std::make_shared<State>(std::move(environment))) {}

ZelkaImpressionTarget::~ZelkaImpressionTarget() {
    state_->StopListening();
}

void ZelkaImpressionTarget::Initialize() {
    State& state = *state_;
    // The settings are read again for every send; reading them here reports a bad node early.
    if (state.environment.config) (void)state.environment.config();
    state.appId =
        state.environment.packageIdentifier ? state.environment.packageIdentifier() : std::string();
    state.idfv.reset();
    IConsentService* consent = state.Consent();
    if (!consent) {
        Log::Warning(
            "[zelka] Consent Service implementation is not available in project. App might be "
            "liable for using IDFA w/o consent.");
        Forget(FetchIdentifier(state_));
        return;
    }
    // The present status is handled here because the handler added below reports only later
    // changes.
    state.OnAdvertisingIdentifierStatus(
        consent->GetConsentStatus(ConsentType::AdvertisingIdentifier));
    // Drops the registration of an earlier Initialize, so calling it twice leaves one handler.
    state.StopListening();
    state.consentListened = consent;
    // The weak reference lets the State go even while the service still holds the handler.
    state.consentToken = consent->ConsentStatusChanged().Add(
        [weak = std::weak_ptr<State>(state_)](ConsentType type, ConsentStatus status) {
            if (type != ConsentType::AdvertisingIdentifier) return;
            if (auto self = weak.lock()) self->OnAdvertisingIdentifierStatus(status);
        });
}

void ZelkaImpressionTarget::Deinitialize() {
    state_->StopListening();
}

Task<bool> ZelkaImpressionTarget::ExecuteImpression(AdUnit adUnit, DisplayedAdInfo adInfo) {
    if (!adInfo.impressionTrackingUrl.empty()) co_return false;
    // Keeps the state alive if the target is destroyed while the send is awaited.
    const std::shared_ptr<State> state = state_;
    // A copy, so that withholding the identifier from this event leaves the stored one for later.
    // After Granted, Unknown, Granted the third event carries the fetched identifier again without
    // a new fetch.
    OptionalText idfa = state->idfa;
    if (IConsentService* consent = state->Consent()) {
        // Only Denied stops the event; an Unknown analytics status lets it through.
        if (consent->GetConsentStatus(ConsentType::Analytics) == ConsentStatus::Denied)
            co_return false;
        // Asked at each send, because the stored identifier may stem from a grant that has since
        // been withdrawn.
        switch (consent->GetConsentStatus(ConsentType::AdvertisingIdentifier)) {
            case ConsentStatus::Granted:
                break;
            case ConsentStatus::Unknown:
            case ConsentStatus::Denied:
                idfa = std::string(ZeroAdvertisingId);
                break;
            default:
                throw ArgumentOutOfRangeException("status", "Unsupported ConsentStatus");
        }
    }
    EventPayload payload;
    payload.trackingIdfa = std::move(idfa);
    payload.trackingIdfv = state->idfv;
    payload.appId = state->appId;
    payload.eventType = "display";
    // Raises for an unsupported unit before anything is sent.
    payload.placementName = PlacementName(adUnit);
    payload.promotedAppName = adInfo.promotedAppName;
    payload.promotedAppId = adInfo.promotedAppId;
    payload.promotedAppType = adInfo.promotedMediaType;
    payload.url = adInfo.clickTrackingUrl;
    payload.asset = adInfo.creationId;
    co_await SendEvent(state, wire::ToJsonText(payload));
    co_return true;
}

}  // namespace tessary
