/*
 * Defines what game code may ask of Facebook and the shape of each answer. Requests with an
 * outcome take a callback whose result type adds its own fields to a common base, so error and
 * cancellation are read the same way after a log-in, a graph call, a share or an invite. Events
 * and purchases have no callback. The three callback lists announce changes that belong to no
 * single request.
 */
#pragma once
// Facebook: the SDK start, app and purchase events, log-in, graph requests, sharing and invites.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/events/CallbackList.h"
#include "framework/services/ICoreServiceBase.h"
#include "framework/services/ServiceDeclaration.h"

namespace tessary {

// Common part of every answer. It has no virtual destructor, so use the derived results as values
// and do not delete one through a pointer to this base.
struct FacebookResult {
    std::string Error;
    bool Cancelled = false;
    std::map<std::string, std::string> ResultDictionary;
    std::string RawResult;
};
// The strings stay empty and IsLoggedIn stays false unless the implementation fills them in.
struct LoginResult : FacebookResult {
    bool IsLoggedIn = false;
    std::string AuthenticationTokenString;
    std::string UserId;
    std::string AccessTokenString;
};
struct GraphApiResult : FacebookResult {
    std::vector<std::string> ResultList;
    // The string serves as a byte buffer and may contain zero bytes, so take its length from
    // size() and not from c_str().
    std::string Texture;  // the picture's bytes, when the request returned one
};
struct ShareResult : FacebookResult {
    std::string PostId;
};
struct InviteResult : FacebookResult {
    std::string RequestId;
    std::vector<std::string> Recipients;
};

class IFacebookService : public ICoreService {
  public:
    using Parameters = std::map<std::string, std::string>;

    [[nodiscard]] virtual engine::CallbackList<>& SdkInitialized() = 0;
    [[nodiscard]] virtual engine::CallbackList<>& ViewWillShow() = 0;
    [[nodiscard]] virtual engine::CallbackList<>& ViewClosed() = 0;
    [[nodiscard]] virtual bool IsSdkInitialized() const = 0;
    [[nodiscard]] virtual bool IsLoggedIn() const = 0;
    virtual void InitializeSdk() = 0;
    // The result reaches the callback by const reference; copy whatever is needed after the
    // callback returns.
    virtual void FacebookLogin(const std::vector<std::string>& permissions,
                               std::function<void(const LoginResult&)> callback) = 0;
    virtual void FacebookLogin(const std::vector<std::string>& permissions, bool readPermission,
                               std::function<void(const LoginResult&)> callback) = 0;
    virtual void FacebookLogout() = 0;
    // Names arrive as string_view, so an implementation that defers its work must first copy the
    // text.
    virtual void LogEvent(std::string_view logEventName) = 0;
    // Pass nullopt for an event without a number; 0 is a value in its own right.
    virtual void LogEvent(std::string_view logEventName, std::optional<float> valueToSum,
                          const Parameters& parameters) = 0;
    virtual void LogPurchase(float purchaseValue, std::string_view currency) = 0;
    virtual void LogPurchase(float purchaseValue, std::string_view currency,
                             const Parameters& parameters) = 0;
    virtual void GraphApiCall(std::string_view query, std::string_view httpMethod,
                              std::function<void(const GraphApiResult&)> callback) = 0;
    virtual void GraphApiCall(std::string_view query, std::string_view httpMethod,
                              const Parameters& formData,
                              std::function<void(const GraphApiResult&)> callback) = 0;
    virtual void ShareLink(std::string_view link,
                           std::function<void(const ShareResult&)> callback) = 0;
    virtual void Invite(std::string_view message,
                        std::function<void(const InviteResult&)> callback) = 0;

    // Describes the interface alone. FacebookService has a declaration of its own, which hides
    // this one in that class and ties the implementation to this interface.
    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IFacebookService>("tessary.IFacebookService")
            .ServiceIdentifyingType()
            .ServiceInitializationConfiguration(false);
    }
};

}  // namespace tessary
