#pragma once
// Firebase analytics as the rest of the system sees it: events (also once per installation),
// user id and properties, the consent switch and the app instance id.
#include <optional>
#include <string>
#include <string_view>

#include "analytics/EventParameters.h"
#include "framework/services/ICoreServiceBase.h"
#include "framework/services/ServiceDeclaration.h"

namespace tessary {

// The operations shared by the service and its platform implementation.
class IFirebaseOperations {
  public:
    IFirebaseOperations() = default;
    IFirebaseOperations(const IFirebaseOperations&) = delete;
    IFirebaseOperations& operator=(const IFirebaseOperations&) = delete;
    virtual ~IFirebaseOperations() = default;

    virtual void LogEvent(std::string_view eventName) = 0;
    virtual void LogEvent(std::string_view eventName, const EventParameters& parameters) = 0;
    // Logs the event without parameters unless "event_<name>_tracked" is already set.
    virtual void LogEventOnce(std::string_view eventName) = 0;
    virtual void SetConsent(bool hasConsent) = 0;
    virtual void SetUserId(std::string_view userID) = 0;
    virtual void SetUserPropertyString(std::string_view name, std::string_view propertyString) = 0;
    [[nodiscard]] virtual const std::optional<std::string>& AppInstanceId() const = 0;
    virtual void SetAppInstanceId(std::optional<std::string> id) = 0;
};

class IFirebaseService : public ICoreService, public IFirebaseOperations {
  public:
    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IFirebaseService>("tessary.IFirebaseService")
            .ServiceIdentifyingType()
            .ServiceInitializationConfiguration(true);
    }
};

// The platform implementation behind the service (one per running engine).
class IFirebase : public IFirebaseOperations {
  public:
    [[nodiscard]] virtual bool IsInitialized() const = 0;
    virtual void Initialize() = 0;
    virtual void Deinitialize() = 0;
};

}  // namespace tessary
