#pragma once
// The core service interfaces whose implementations come from applications (none is part of the
// framework): each has a configuration path naming its class and fails the start-up when its
// service fails. The registry calls the few operations declared here.
#include <string_view>

#include "framework/services/ICoreServiceBase.h"
#include "framework/services/ServiceDeclaration.h"

namespace tessary {

class IDataService : public ICoreService {
  public:
    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IDataService>("tessary.IDataService")
            .ServiceTypeKey("dataServiceType", "tessary.DataService")
            .ServiceInitializationConfiguration(true)
            .LinkedProperty(CoreProperty::Data);
    }
};

class ILocalizationService : public ICoreService {
  public:
    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<ILocalizationService>("tessary.ILocalizationService")
            .ServiceTypeKey("localizationServiceType", "tessary.LocalizationService")
            .ServiceInitializationConfiguration(true)
            .LinkedProperty(CoreProperty::Localization);
    }
};

class IAdvertsService : public ICoreService {
  public:
    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IAdvertsService>("tessary.IAdvertsService")
            .ServiceTypeKey("advertsServiceType", "tessary.AdvertsService")
            .ServiceInitializationConfiguration(true)
            .LinkedProperty(CoreProperty::Adverts);
    }
};

class IAudioService : public ICoreService {
  public:
    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IAudioService>("tessary.IAudioService")
            .ServiceTypeKey("audioServiceType", "tessary.AudioService")
            .ServiceInitializationConfiguration(true)
            .LinkedProperty(CoreProperty::Audio);
    }
};

// Application states; the registry asks it to leave the current one before tearing down.
class IStateService : public ICoreService {
  public:
    virtual void LeaveCurrentState() = 0;

    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IStateService>("tessary.IStateService")
            .ServiceTypeKey("stateServiceType", "tessary.StateService")
            .ServiceInitializationConfiguration(true)
            .LinkedProperty(CoreProperty::States);
    }
};

// The application's windows; receives the "back" requests (the Android back key).
class IUIService : public ICoreService {
  public:
    virtual void RequestBack() = 0;

    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IUIService>("tessary.IUIService")
            .ServiceTypeKey("uiModuleType", "tessary.UIService")
            .ServiceInitializationConfiguration(true)
            .LinkedProperty(CoreProperty::UI);
    }
};

class IStoreService : public ICoreService {
  public:
    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IStoreService>("tessary.IStoreService")
            .ServiceTypeKey("storeServiceType", "tessary.StoreService")
            .ServiceInitializationConfiguration(true)
            .LinkedProperty(CoreProperty::Store);
    }
};

// The application's plug-in bridge; the registry reports framework events through it.
class IPluginsService : public ICoreService {
  public:
    virtual void ReportEvent(std::string_view eventName) = 0;

    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IPluginsService>("tessary.IPluginsService")
            .ServiceTypeKey("pluginsServiceType", "tessary.PluginsService")
            .ServiceInitializationConfiguration(false)
            .LinkedProperty(CoreProperty::Plugins);
    }
};

// Has no default implementation.
class IDateTimeProviderService : public ICoreService {
  public:
    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IDateTimeProviderService>(
                   "tessary.IDateTimeProviderService")
            .ServiceTypeKey("dateTimeServiceType", "")
            .ServiceInitializationConfiguration(false);
    }
};

}  // namespace tessary
