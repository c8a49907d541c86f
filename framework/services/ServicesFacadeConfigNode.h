/*
 * Holds the settings as plain members and lists them in compile-time tuples that pair a text key
 * with a member pointer. The services group is itself one field of the node and has its own
 * Fields(), so the two tuples nest. One class name therefore has a path such as
 * "servicesFacade/servicesConfig/audioServiceType". A new setting needs both a member and an entry
 * in Fields().
 */
#pragma once
// The registry's settings ("servicesFacade"): automatic start, the remote-configuration handler,
// the implementation class per service, and the services whose failure never fails the start-up.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "framework/config/ConfigField.h"
#include "framework/config/ConfigNode.h"

namespace tessary {

// Implementation class names per service; an empty text selects the default class.
struct ServicesConfig {
    // These start empty, so the default class applies until the configuration names another.
    std::string assetsServiceType;
    std::string advertsServiceType;
    std::string audioServiceType;
    std::string dataServiceType;
    std::string localizationServiceType;
    std::string loggerConfiguratorServiceType;
    std::string pluginsServiceType;
    std::string stateServiceType;
    std::string storeServiceType;
    std::string dateTimeServiceType;

    // The quoted keys are independent of the C++ names: renaming a member leaves its key alone,
    // while changing the text changes the key.
    static constexpr auto Fields() {
        using S = ServicesConfig;
        return std::make_tuple(
            ConfigField("assetsServiceType", &S::assetsServiceType),
            ConfigField("advertsServiceType", &S::advertsServiceType),
            ConfigField("audioServiceType", &S::audioServiceType),
            ConfigField("dataServiceType", &S::dataServiceType),
            ConfigField("localizationServiceType", &S::localizationServiceType),
            ConfigField("loggerConfiguratorServiceType", &S::loggerConfiguratorServiceType),
            ConfigField("pluginsServiceType", &S::pluginsServiceType),
            ConfigField("stateServiceType", &S::stateServiceType),
            ConfigField("storeServiceType", &S::storeServiceType),
            ConfigField("dateTimeServiceType", &S::dateTimeServiceType));
    }
};

class ServicesFacadeConfigNode : public ConfigNode {
  public:
    // ServicesConfigPath repeats this key and the "servicesConfig" key from Fields(), so the three
    // texts must change together.
    static constexpr std::string_view NodeKey = "servicesFacade";
    static constexpr std::string_view NodeName = "Services Facade Config Node";
    static constexpr std::string_view FullName = "tessary.ServicesFacadeConfigNode";
    // Path of the implementation class names, below which each service's path is read.
    static constexpr std::string_view ServicesConfigPath = "servicesFacade/servicesConfig";

    bool initializeCoreAutomatically = true;
    std::string remoteConfigHandlerTypeName;  // set by the constructor
    // Meant for a handler whose IsAwaitable() is true; the default handler returns false.
    bool waitForRemoteConfig = false;
    ServicesConfig servicesConfig;
    // Empty at first, so no service is exempt unless the configuration lists it.
    std::vector<std::string> ignoredInitializationFailureTypes;

    ServicesFacadeConfigNode();

    [[nodiscard]] std::string_view Key() const override { return NodeKey; }

    static constexpr auto Fields() {
        using N = ServicesFacadeConfigNode;
        return std::make_tuple(
            ConfigField("initializeCoreAutomatically", &N::initializeCoreAutomatically),
            ConfigField("remoteConfigHandlerTypeName", &N::remoteConfigHandlerTypeName),
            ConfigField("waitForRemoteConfig", &N::waitForRemoteConfig),
            ConfigField("servicesConfig", &N::servicesConfig),
            ConfigField("ignoredInitializationFailureTypes",
                        &N::ignoredInitializationFailureTypes));
    }
};

}  // namespace tessary
