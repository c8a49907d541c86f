/*
 * Starts the attribution SDK under a user id and turns its conversion answer into Firebase user
 * properties, a stored ad source and a readiness event. Initialize hands over the keys and
 * callbacks, then starts the session at once or leaves that to SetCustomUserId when a custom id is
 * expected. SDK answers cross to the main thread before they touch the provider. Success, failure,
 * missing configuration and time-out all end in FinishConversion, so listeners are released in
 * each case.
 */
#include "sdk/analytics/AppsFlyerProvider.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "analytics/IFirebaseService.h"
#include "engine/core/Engine.h"
#include "engine/core/Handle.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "framework/threading/ThreadUtility.h"
#include "framework/util/Culture.h"
#include "framework/util/TextUtility.h"
#include "platform/device/Device.h"
#include "sdk/QuilpCoreModules.h"
#include "sdk/Ravelin.h"
#include "sdk/StartupTimeline.h"

namespace ravelin {

namespace {

tessary::IFirebaseService* Firebase() {
    return tessary::Core::GetService<tessary::IFirebaseService>();
}

platform::AttributionSandbox& Sdk() {
    return platform::Device::Current().Attribution();
}

// Invariant-culture case, as the settings are compared.
std::string Upper(std::string_view text) {
    const tessary::Culture invariant = tessary::Culture::Invariant();
    return tessary::TextUtility::ToUpper(text, &invariant);
}

bool LocalCustomUserIdExpected() {
    // Upper-casing makes "true" and "True" count as well as "TRUE"; other spellings such as "1" do
    // not.
    return Upper(Ravelin::GetLocalParameter("USE_CUSTOM_USER_ID")) == "TRUE";
}

// An answer of the SDK (platform thread), handled on the main thread while the provider exists.
template <class Method>
std::function<void(const std::string&)> OnMain(engine::Handle<AppsFlyerProvider> self,
                                               Method method) {
    // The text is copied into the queued call because the reference may not outlive the SDK's
    // callback. The handle is resolved only when that call runs, as the provider can be destroyed
    // while it waits in the queue.
    return [self, method](const std::string& text) {
        tessary::ThreadUtility::ExecuteOnMainThread([self, method, text] {
            if (AppsFlyerProvider* provider = self.Get()) (provider->*method)(text);
        });
    };
}

}  // namespace

void AppsFlyerProvider::Initialize(std::string_view appId, std::string_view devKey) {
    engine::Engine::Get().Log().Info("START APPS FLYER INITIALIZE ");
    // The setting can only raise the flag; a value that is already true stays true.
    if (LocalCustomUserIdExpected()) useCustomUserId = true;
    if (appId.empty() || devKey.empty()) {
        tessary::Log::Error(std::string("AppsFlyerProvider :: Initialize :: local configuration "
                                        "lacks \"") +
                            (appId.empty() ? "AppsFlyer_appId" : "AppsFlyer_devKey") +
                            "\"; attribution is off");
        engine::Engine::Get().Log().Info("END APPS FLYER INITIALIZE ");
        // Reported as a failure right away, so listeners do not wait for an answer that cannot
        // come.
        onConversionDataFail("attribution is not configured");
        return;
    }
    engine::Handle<AppsFlyerProvider> self(this);
    // The SDK takes the developer key first and the app id second, the reverse of this method's
    // own parameters.
    Sdk().InitSdk(std::string(devKey), std::string(appId),
                  {OnMain(self, &AppsFlyerProvider::onConversionDataSuccess),
                   OnMain(self, &AppsFlyerProvider::onConversionDataFail)});
    // With a custom id the start is held back until SetCustomUserId has passed the id on.
    if (!useCustomUserId) StartAppsFlyer();
    engine::Engine::Get().Log().Info("END APPS FLYER INITIALIZE ");
}

void AppsFlyerProvider::StartAppsFlyer() {
    // Keeps a second call from starting the SDK again and running another time-out.
    if (sdkStarted) return;
    // The local setting is checked besides the flag, so the Firebase instance id does not take the
    // place of an expected custom id even if the flag has not been raised yet. The id is set
    // before StartSdk so that it is in place when the session begins.
    if (!useCustomUserId && !LocalCustomUserIdExpected()) {
        if (tessary::IFirebaseService* firebase = Firebase()) {
            const std::optional<std::string>& id = firebase->AppInstanceId();
            if (id && !id->empty()) Sdk().SetCustomerUserId(*id);
        }
    }
    tessary::Log::Info("AppsFlyerProvider :: StartAppsFlyer");
    Sdk().StartSdk();
    Sdk().StartAdRevenue();
    sdkStarted = true;
    StartupTimeline::Mark("attribution started");
    StartRoutine(ConversionTimeout());
    // Covers a core that is already up; the subscription below covers one that finishes later.
    if (tessary::Core::IsInitialized()) SendAdditionalData();
    // The kept token prevents a second subscription and lets OnDestroy remove this one.
    if (!coreInitialized_)
        coreInitialized_ = tessary::Core::InitializationSucceeded().Add(
            [self = engine::Handle<AppsFlyerProvider>(this)] {
                if (AppsFlyerProvider* provider = self.Get()) provider->SendAdditionalData();
            });
}

engine::Routine AppsFlyerProvider::ConversionTimeout() {
    co_await engine::WaitRealtime{ConversionTimeoutSeconds};
    // Success and failure both set this flag, so the time-out does nothing once either has been
    // handled.
    if (HasConversionData) co_return;
    StartupTimeline::Mark("conversion data timed out");
    onConversionDataFail("conversion data time-out");
}

void AppsFlyerProvider::SetCustomUserId(std::string_view customerId) {
    tessary::Log::InfoFormat("AppsFlyerProvider :: SetCustomUserId=>{0}", customerId);
    // The id goes in before the start that may follow. Once the SDK is running, a call only
    // replaces the id.
    Sdk().SetCustomerUserId(std::string(customerId));
    if (useCustomUserId && !sdkStarted) StartAppsFlyer();
}

void AppsFlyerProvider::AttributeAndOpenStore(
    std::string_view appId, std::string_view campaign,
    const std::map<std::string, std::string>& parameters) {
    Sdk().AttributeAndOpenStore(std::string(appId), std::string(campaign), parameters);
}

std::string AppsFlyerProvider::GetAppsFlyerId() const {
    return Sdk().GetAppsFlyerId();
}

void AppsFlyerProvider::SendEvent(std::string_view name) {
    Sdk().SendEvent(std::string(name));
}

void AppsFlyerProvider::SetUninstallToken(std::string_view token) {
    Sdk().UpdateServerUninstallToken(std::string(token));
}

void AppsFlyerProvider::LogAdRevenue(std::string_view monetizationNetwork,
                                     std::string_view mediationNetwork, double revenue,
                                     const std::map<std::string, std::string>& additional) {
    // The currency is fixed, so callers must pass revenue in US dollars.
    Sdk().LogAdRevenue(std::string(monetizationNetwork), std::string(mediationNetwork), "USD",
                       revenue, additional);
}

std::map<std::string, std::string> AppsFlyerProvider::AdditionalData() {
    const auto modules = QuilpCoreModules::Modules(engine::Engine::Get().App().Identifier());
    // Keeps the part of the version before the first slash: "1.2.0/abc" gives "1.2.0", and a value
    // without a slash is kept whole. An unlisted module gives an empty string but its commas
    // remain, so "iap" is ",," when none of its modules are listed.
    auto version = [&modules](std::string_view module) {
        for (const auto& [id, value] : modules)
            if (id == module) return value.substr(0, value.find('/'));
        return std::string();
    };
    return {
        {"ravelin", std::string(RavelinVersion) + " " + Ravelin::ProviderTag},
        {"iap", version("inapp_purchases") + "," + version("inapp_purchases") + "," +
                    version("inapp_purchases_android_gp")},
        {"cp", version("lumivane_cross_promotion") + "," + version("cross_promo_zelka")},
        {"ads", version("advertisements")},
        {"med", MediationPluginVersion},
    };
}

void AppsFlyerProvider::SendAdditionalData() {
    // A failure here is logged and goes no further, so it cannot break the SDK start or the core's
    // event that called this method.
    try {
        Sdk().SetAdditionalData(AdditionalData());
    } catch (const std::exception& e) {
        tessary::Log::Error("AppsFlyerProvider :: SendAdditionalData Problem with ");
        tessary::Log::ErrorFormat("Error while sending AppsFlyer Additional Metadata.\n{0}\n{1}",
                                  std::string_view(e.what()), std::string_view(""));
    }
}

// Text that does not parse, or is not a JSON object, is logged as a warning and still finishes the
// conversion, because FinishConversion stands outside the try block.
void AppsFlyerProvider::onConversionDataSuccess(const std::string& conversionData) {
    try {
        const nlohmann::json parsed = nlohmann::json::parse(conversionData);
        if (!parsed.is_object()) throw std::runtime_error("conversion data is not an object");
        // Strings are stored without their quotes and other values as JSON text, so true becomes
        // "true" and null becomes "null".
        ConversionDataMap data;
        for (const auto& [key, value] : parsed.items())
            data[key] = value.is_string() ? value.get<std::string>() : value.dump();
        ConversionData = data;
        tessary::IFirebaseService* firebase = Firebase();
        auto status = data.find("af_status");
        // Without a status, neither the user property nor the stored ad source is changed.
        if (status != data.end() && !status->second.empty()) {
            auto source = data.find("media_source");
            // "Non-organic" with media source "partner" gives "partner". Any other status, or a
            // missing media source, gives "organic"; the comparison is case-sensitive.
            const std::string adSource = status->second == "Non-organic" && source != data.end()
                                             ? source->second
                                             : std::string("organic");
            if (firebase) firebase->SetUserPropertyString("ad_network", adSource);
            // Stored even when Firebase is absent, since the ads provider reads this key for its
            // user segment.
            GetEngine().Prefs().SetString(AdSourceKey, adSource);
        }
        if (auto campaign = data.find("campaign"); campaign != data.end() && firebase)
            firebase->SetUserPropertyString("campaign", campaign->second);
    } catch (const std::exception& e) {
        tessary::Log::Warning(std::string("AppsFlyerProvider :: onConversionDataSuccess :: ") +
                              e.what());
    }
    StartupTimeline::Mark("conversion data received");
    FinishConversion();
}

// Serves SDK errors, missing configuration and the time-out alike. The stored ad source is left
// alone, so a value from an earlier conversion remains.
void AppsFlyerProvider::onConversionDataFail(const std::string& error) {
    if (tessary::IFirebaseService* firebase = Firebase())
        firebase->SetUserPropertyString("ad_network", "unknown");
    tessary::Log::InfoFormat("AppsFlyerProvider :: onConversionDataFail :: {0}", error);
    FinishConversion();
}

void AppsFlyerProvider::FinishConversion() {
    // Set before the event is raised, so a listener that reads the flag sees true. An SDK answer
    // that arrives after the time-out comes through here again, so listeners must cope with more
    // than one call.
    HasConversionData = true;
    if (!ReceivedConversionData.Empty()) ReceivedConversionData.Raise();
}

// This handler and the four below only log their text; they change no state.
void AppsFlyerProvider::onAppOpenAttribution(const std::string& attributionData) {
    tessary::Log::InfoFormat("AppsFlyerProvider :: onAppOpenAttribution :: {0}", attributionData);
}
void AppsFlyerProvider::onAppOpenAttributionFailure(const std::string& error) {
    tessary::Log::InfoFormat("AppsFlyerProvider :: onAppOpenAttributionFailure :: {0}", error);
}
void AppsFlyerProvider::onInviteLinkGenerated(const std::string& link) {
    tessary::Log::InfoFormat("AppsFlyerProvider :: onInviteLinkGenerated :: {0}", link);
}
void AppsFlyerProvider::onInviteLinkGeneratedFailure(const std::string& error) {
    tessary::Log::InfoFormat("AppsFlyerProvider :: onInviteLinkGeneratedFailure :: {0}", error);
}
void AppsFlyerProvider::onOpenStoreLinkGenerated(const std::string& link) {
    tessary::Log::InfoFormat("AppsFlyerProvider :: onOpenStoreLinkGenerated :: {0}", link);
}

void AppsFlyerProvider::OnDestroy() {
    // Ends the subscription made in StartAppsFlyer, so the core does not keep a handler for a
    // provider that is gone.
    tessary::Core::InitializationSucceeded().Remove(coreInitialized_);
}

}  // namespace ravelin
