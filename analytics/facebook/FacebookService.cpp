/*
 * Connects the service to the device's Facebook SDK object: starts it with the configured options,
 * passes consent answers on and turns its raw JSON results into typed ones. OnInitialize() must
 * have set sdk_ first; until then operations return quietly and their callbacks are not called.
 * SDK answers move to the main thread and run only while the life_ token they captured still
 * exists, which a stop replaces. Consent is applied when the SDK reports that it is ready, and
 * after that on each change.
 */
#include "analytics/facebook/FacebookService.h"

#include "framework/config/ConfigTools.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "framework/threading/ThreadUtility.h"
#include "platform/device/Device.h"

namespace tessary {

namespace {

using SdkResult = platform::SocialSandbox::Result;

// Fills the fields the result types have in common; R must offer Error, Cancelled,
// ResultDictionary and RawResult.
template <class R>
R Wrap(const SdkResult& result) {
    R made;
    made.Error = result.error;
    made.Cancelled = result.cancelled;
    // Strings are copied without quotes and other values become their JSON text, so
    // {"id":"7","n":42,"ok":true} gives "7", "42" and "true". A raw result that is not an object
    // leaves the dictionary empty but still shows up in RawResult.
    if (result.raw.is_object())
        for (const auto& [key, value] : result.raw.items())
            made.ResultDictionary[key] =
                value.is_string() ? value.template get<std::string>() : value.dump();
    made.RawResult = result.raw.dump();
    return made;
}

nlohmann::json ToJson(const IFacebookService::Parameters& parameters) {
    // Starting from an object makes empty parameters {} and not null.
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : parameters) out[key] = value;
    return out;
}

// A missing key reads as an empty text, so callers cannot tell it from a value that is empty.
std::string Entry(const std::map<std::string, std::string>& values, const char* key) {
    const auto it = values.find(key);
    return it != values.end() ? it->second : std::string();
}

}  // namespace

bool FacebookConfigNode::IsValid() const {
    // The id is tested first, so when both settings are empty only its error line is written.
    if (appId.empty()) {
        Log::ErrorFormat("{0} :: {1} :: Facebook Application ID is not set!", "FacebookConfigNode",
                         "IsValid");
        return false;
    }
    if (clientToken.empty()) {
        Log::ErrorFormat("{0} :: {1} :: Facebook Client Token is not set!", "FacebookConfigNode",
                         "IsValid");
        return false;
    }
    return true;
}

// Wraps `work` for use as an SDK callback. The token is captured when the wrapper is made but
// tested when the work runs on the main thread, so a stop between the two still cancels it. The
// work may hold a plain `this`, which makes this test necessary.
std::function<void()> FacebookService::OnMain(std::function<void()> work) const {
    return [life = std::weak_ptr<int>(life_), work = std::move(work)] {
        ThreadUtility::ExecuteOnMainThread([life, work] {
            if (!life.expired()) work();
        });
    };
}

void FacebookService::OnInitialize() {
    // Falls back to loading the configuration when the core has none to give.
    std::shared_ptr<Config> config = Core::Config();
    if (!config) config = ConfigTools::LoadConfig();
    configNode_ =
        config->GetDeserializedPropertyTree<FacebookConfigNode>(FacebookConfigNode::NodeKey);
    // Only the address is kept; the SDK object is not owned by the service.
    sdk_ = &platform::Device::Current().Facebook();
    if (auto* consent = Core::GetService<IConsentService>())
        consentToken_ =
            consent->ConsentStatusChanged().Add(this, &FacebookService::OnConsentStatusChanged);
    // An SDK that is already initialized is not started again. With initializeAutomatically off,
    // it waits for a separate InitializeSdk() call.
    if (!IsSdkInitialized() && configNode_->initializeAutomatically) InitializeSdk();
}

void FacebookService::OnDeinitialize() {
    // The handler was added with a plain `this`, so it has to be removed before the service goes
    // away.
    if (auto* consent = Core::GetService<IConsentService>())
        consent->ConsentStatusChanged().Remove(consentToken_);
    consentToken_ = {};
    // Answers of the SDK still under way find the service stopped.
    life_ = std::make_shared<int>(0);
}

// Also false before OnInitialize(), while sdk_ is still null.
bool FacebookService::IsSdkInitialized() const {
    return sdk_ && sdk_->IsInitialized();
}

bool FacebookService::IsLoggedIn() const {
    return sdk_ && sdk_->IsLoggedIn();
}

void FacebookService::InitializeSdk() {
    if (!sdk_ || sdk_->IsInitialized()) return;
    platform::SocialSandbox::InitOptions options;
    options.appId = configNode_->appId;
    options.clientToken = configNode_->clientToken;
    options.cookie = configNode_->cookie;
    // The SDK's own logging follows whether our log shows Info lines.
    options.logging = Log::CanDisplayLog(Severity::Info);
    options.status = configNode_->status;
    options.xfbml = configNode_->xfbml;
    options.frictionlessRequests = true;
    options.javascriptSdkLocale = "en_US";
    // OnMain() takes only work without arguments, so the callback with a bool repeats its token
    // check by hand.
    auto life = std::weak_ptr<int>(life_);
    sdk_->Init(
        std::move(options),
        [this, life](bool isPellumShown) {
            ThreadUtility::ExecuteOnMainThread([this, life, isPellumShown] {
                if (!life.expired()) OnHidePellum(isPellumShown);
            });
        },
        OnMain([this] { OnInitComplete(); }));
}

void FacebookService::OnInitComplete() {
    Log::InfoFormat("{0} :: {1}", "FacebookService", "OnInitComplete");
    if (auto* consent = Core::GetService<IConsentService>()) {
        // Catches up on answers given before the SDK was ready, which OnConsentStatusChanged()
        // ignores. These are the types that Apply() handles; a new case there needs an entry here
        // too.
        for (ConsentType type : {ConsentType::Analytics, ConsentType::AdvertisingIdentifier,
                                 ConsentType::PrivacyPolicy})
            Apply(type, consent->GetConsentStatus(type));
    }
    // Comes after the consent settings, so the SDK has them before activation and before the
    // listeners of sdkInitialized_ run.
    sdk_->ActivateApp();
    sdkInitialized_.Raise();
}

void FacebookService::OnHidePellum(bool isPellumShown) {
    const bool hidden = !isPellumShown;
    Log::InfoFormat("{0} :: {1} :: isPellumHidden={2}", "FacebookService", "OnHidePellum",
                    hidden ? "True" : "False");
    if (hidden)
        viewWillShow_.Raise();
    else
        viewClosed_.Raise();
}

void FacebookService::OnConsentStatusChanged(ConsentType type, ConsentStatus status) {
    // An answer dropped here is not lost, because OnInitComplete() reads the current status.
    if (!IsSdkInitialized()) return;
    Apply(type, status);
}

void FacebookService::Apply(ConsentType type, ConsentStatus status) {
    // Unknown is no answer: treating it as Denied would switch SDK features off before the user
    // has chosen.
    if (status == ConsentStatus::Unknown) return;
    const bool granted = status == ConsentStatus::Granted;
    switch (type) {
        case ConsentType::Analytics:
            sdk_->SetAutoLogAppEventsEnabled(granted);
            break;
        case ConsentType::AdvertisingIdentifier:
            sdk_->SetAdvertiserTrackingEnabled(granted);
            break;
        case ConsentType::PrivacyPolicy:
            // Only a grant has an effect here; a denial makes no SDK call.
            if (granted) sdk_->SetDataProcessingOptions({});
            break;
        default:
            break;
    }
}

void FacebookService::FacebookLogin(const std::vector<std::string>& permissions,
                                    bool readPermission,
                                    std::function<void(const LoginResult&)> callback) {
    if (!sdk_) return;
    sdk_->LogIn(permissions, readPermission,
                [this, life = std::weak_ptr<int>(life_), callback](const SdkResult& result) {
                    // `result` is copied into the task, because the SDK's reference need not
                    // outlive its callback.
                    ThreadUtility::ExecuteOnMainThread([this, life, callback, result] {
                        // After a stop the caller gets no answer at all, not even an error.
                        if (life.expired() || !callback) return;
                        LoginResult login = Wrap<LoginResult>(result);
                        // Asked of the SDK at this moment and not taken from the result; a failed
                        // or cancelled login also reaches the callback, with Error or Cancelled
                        // carried over.
                        login.IsLoggedIn = IsLoggedIn();
                        // The ids and tokens stay empty when the SDK's answer lacks their keys.
                        login.UserId = Entry(login.ResultDictionary, "user_id");
                        login.AccessTokenString = Entry(login.ResultDictionary, "access_token");
                        login.AuthenticationTokenString =
                            Entry(login.ResultDictionary, "authentication_token");
                        callback(login);
                    });
                });
}

void FacebookService::FacebookLogout() {
    if (sdk_) sdk_->LogOut();
}

void FacebookService::LogEvent(std::string_view logEventName) {
    // std::nullopt sends the event without a value to sum, which differs from sending 0.
    if (sdk_) sdk_->LogAppEvent(std::string(logEventName), std::nullopt, nlohmann::json::object());
}

void FacebookService::LogEvent(std::string_view logEventName, std::optional<float> valueToSum,
                               const Parameters& parameters) {
    if (sdk_) sdk_->LogAppEvent(std::string(logEventName), valueToSum, ToJson(parameters));
}

void FacebookService::LogPurchase(float purchaseValue, std::string_view currency) {
    // Same SDK call as the overload below, with an empty parameter object.
    if (sdk_) sdk_->LogPurchase(purchaseValue, std::string(currency), nlohmann::json::object());
}

void FacebookService::LogPurchase(float purchaseValue, std::string_view currency,
                                  const Parameters& parameters) {
    if (sdk_) sdk_->LogPurchase(purchaseValue, std::string(currency), ToJson(parameters));
}

void FacebookService::GraphApiCall(std::string_view query, std::string_view httpMethod,
                                   const Parameters& formData,
                                   std::function<void(const GraphApiResult&)> callback) {
    if (!sdk_) return;
    // The form data goes to the SDK as it is, without the JSON conversion used for events. The
    // handler needs no `this`, as the answer is built from `result` alone.
    sdk_->GraphRequest(std::string(query), std::string(httpMethod), formData,
                       [life = std::weak_ptr<int>(life_), callback](const SdkResult& result) {
                           ThreadUtility::ExecuteOnMainThread([life, callback, result] {
                               if (!life.expired() && callback)
                                   callback(Wrap<GraphApiResult>(result));
                           });
                       });
}

void FacebookService::ShareLink(std::string_view link,
                                std::function<void(const ShareResult&)> callback) {
    if (!sdk_) return;
    sdk_->ShareLink(std::string(link),
                    [life = std::weak_ptr<int>(life_), callback](const SdkResult& result) {
                        ThreadUtility::ExecuteOnMainThread([life, callback, result] {
                            if (life.expired() || !callback) return;
                            ShareResult share = Wrap<ShareResult>(result);
                            // The post id is the answer's "id" entry: {"id":"12_34"} gives
                            // "12_34", and an answer without it leaves PostId empty.
                            share.PostId = Entry(share.ResultDictionary, "id");
                            callback(share);
                        });
                    });
}

void FacebookService::Invite(std::string_view message,
                             std::function<void(const InviteResult&)> callback) {
    if (!sdk_) return;
    sdk_->AppRequest(std::string(message),
                     [life = std::weak_ptr<int>(life_), callback](const SdkResult& result) {
                         ThreadUtility::ExecuteOnMainThread([life, callback, result] {
                             if (life.expired() || !callback) return;
                             InviteResult invite = Wrap<InviteResult>(result);
                             // The answer names the request under "request"; a cancelled
                             // invitation without that key still reaches the callback, with an
                             // empty RequestId.
                             invite.RequestId = Entry(invite.ResultDictionary, "request");
                             callback(invite);
                         });
                     });
}

}  // namespace tessary
