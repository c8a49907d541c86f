// The framework's own entries of the discovery table, in discovery order: the core service
// interfaces, then the service classes the framework ships.
#include "framework/services/ActivityService.h"
#include "framework/services/CoreServiceInterfaces.h"
#include "framework/services/InputService.h"
#include "framework/services/LoggerConfiguratorService.h"
#include "framework/services/ServiceTable.h"
#include "framework/threading/FrameHostService.h"

namespace tessary {

// The declaration is supplied from outside the class here, where interfaces such as IDataService
// carry a static Declaration. An explicit specialization must be declared before its first use, so
// both stand above Framework(), which adds these types.
template <>
struct ServiceDeclarationOf<IFrameHostService> {
    static ServiceDeclaration Get() {
        return ServiceDeclaration::Interface<IFrameHostService>("tessary.IFrameHostService")
            .ServiceTypeKey("tarnWickHostServiceType", FrameHostService::FullName)
            .ServiceInitializationConfiguration(true)
            .LinkedProperty(CoreProperty::FrameHost);
    }
};

template <>
struct ServiceDeclarationOf<FrameHostService> {
    // Names no required service, yet asks to come after the logger configurator, so that the order
    // is stated without making it a requirement.
    static ServiceDeclaration Get() {
        return ServiceDeclaration::Class<FrameHostService, IFrameHostService>(
                   FrameHostService::FullName)
            .RequiredServices<>()
            .InitializeAfterServices<ILoggerConfiguratorService>();
    }
};

// The order of the Add calls is the discovery order, so moving an entry changes it. Interfaces
// implemented by applications, such as IDataService, appear without a class; the four classes at
// the end each implement an interface added above them.
ServiceTable ServiceTable::Framework() {
    ServiceTable table{std::string(FrameworkModuleName)};
    // The asset service's interface is declared by the assets module.
    table.Add<IFrameHostService>()
        .Add<ILoggerConfiguratorService>()
        .Add<IDataService>()
        .Add<ILocalizationService>()
        .Add<IAdvertsService>()
        .Add<IAudioService>()
        .Add<IInputService>()
        .Add<IStateService>()
        .Add<IUIService>()
        .Add<IActivityService>()
        .Add<IStoreService>()
        .Add<IPluginsService>()
        .Add<IDateTimeProviderService>()
        .Add<FrameHostService>()
        .Add<LoggerConfiguratorService>()
        .Add<InputService>()
        .Add<ActivityService>();
    return table;
}

}  // namespace tessary
