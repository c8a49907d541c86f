/*
 * Sets the boundary between the service layer and a concrete Facebook SDK, so that the
 * implementation can be exchanged. Calls that produce an answer take a handler and return at once
 * as far as the signature tells, while settings and events report nothing back. Use selects the
 * implementation and Current hands it out as a shared_ptr, so a caller that holds one keeps it
 * alive even after another is selected.
 */
#pragma once
// The Facebook SDK as the Facebook service drives it. The SDK answers from its own thread; the
// service hands every answer to the main thread.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessary {

// What the SDK answers to a request.
struct FacebookSdkResult {
    std::string error;
    // False by default, so an implementation has to set it when the user backs out.
    bool cancelled = false;
    std::map<std::string, std::string> resultDictionary;
    std::string rawResult;
};

// The switches and the locale have usable defaults, but appId and clientToken start empty and have
// to be filled in by the caller.
struct FacebookInitOptions {
    std::string appId;
    std::string clientToken;
    bool cookie = true;
    bool logging = true;
    bool status = true;
    bool xfbml = false;
    bool frictionlessRequests = true;
    // An absent value differs from an empty string: nullopt means that no response was supplied at
    // all.
    std::optional<std::string> authResponse;
    std::string javascriptSdkLocale = "en_US";
};

class IFacebookSdk {
  public:
    using Done = std::function<void()>;
    using HideHandler = std::function<void(bool isPellumShown)>;
    using ResultHandler = std::function<void(FacebookSdkResult)>;
    using Parameters = std::map<std::string, std::string>;

    IFacebookSdk() = default;
    // Copying is disabled, so implementations are passed around by pointer and cannot be sliced.
    IFacebookSdk(const IFacebookSdk&) = delete;
    IFacebookSdk& operator=(const IFacebookSdk&) = delete;
    virtual ~IFacebookSdk() = default;

    // The options arrive by reference, so an implementation that needs them after returning must
    // copy them.
    virtual void Init(const FacebookInitOptions& options, HideHandler onHide, Done onInitComplete) = 0;
    [[nodiscard]] virtual bool IsInitialized() const = 0;
    [[nodiscard]] virtual bool IsLoggedIn() const = 0;
    virtual void ActivateApp() = 0;
    virtual void SetAutoLogAppEventsEnabled(bool enabled) = 0;
    virtual void SetAdvertiserTrackingEnabled(bool enabled) = 0;
    virtual void SetDataProcessingOptions(const std::vector<std::string>& options) = 0;
    // A nullopt value means the event carries no number, which is different from an event with the
    // value 0.
    virtual void LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                             const Parameters& parameters) = 0;
    virtual void LogPurchase(float value, const std::string& currency,
                             const Parameters& parameters) = 0;
    virtual void LogIn(const std::vector<std::string>& permissions, bool readPermissions,
                       ResultHandler done) = 0;
    virtual void LogOut() = 0;
    virtual void GraphApi(const std::string& query, const std::string& httpMethod,
                          const Parameters& formData, ResultHandler done) = 0;
    virtual void ShareLink(const std::string& link, ResultHandler done) = 0;
    virtual void AppRequest(const std::string& message, ResultHandler done) = 0;

    // The SDK of the running engine (FacebookSdks::Use chooses one; a test may too).
    [[nodiscard]] static std::shared_ptr<IFacebookSdk> Current();
    static void Use(std::shared_ptr<IFacebookSdk> sdk);
};

}  // namespace tessary
