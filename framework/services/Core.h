#pragma once
// The framework's service registry: owns one instance of every service present, starts them one
// at a time in the order their declared dependencies give (waiting for asynchronous ones), and
// stops them again in reverse order. Which class implements a service is a setting of the
// services-facade configuration, with a declared default. Class-level state belongs to the
// running engine, so each engine starts with an empty registry.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/events/CallbackList.h"
#include "framework/services/ICoreServiceBase.h"
#include "framework/services/ServiceDeclaration.h"
#include "framework/services/ServiceTable.h"

namespace engine {
class GameObject;
}

namespace tessary {

class Config;
class IActivityService;
class IAdvertsService;
class IAudioService;
class IDataService;
class IFrameHostService;
class IInputService;
class ILocalizationService;
class ILoggerConfiguratorService;
class IPluginsService;
class IRemoteConfigHandler;
class IStateService;
class IStoreService;
class IUIService;

// Two services depend on each other, directly or through others.
class CyclicDependencyError : public std::logic_error {
  public:
    explicit CyclicDependencyError(std::string_view itemDescription);
};

// The start-up cannot go on (a dependency cycle); the cause is the nested exception.
class CoreInitializationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A registry class must offer the loaded configuration as a static Config().
template <class TCore>
void RequireConfigProperty(std::string_view typeName) {
    if constexpr (!requires { TCore::Config(); }) {
        throw std::logic_error("Type '" + std::string(typeName) +
                               "' does not contain public static Config property and as such is "
                               "not fit to be treated as 'Core' class.");
    }
}

class Core {
  public:
    static constexpr const char* Name = "Core";
    static constexpr const char* FullName = "tessary.Core";
    static constexpr const char* ConfigHashMismatchEvent = "core_config_hash_mismatch";

    using InitializeCallback = std::function<void(bool)>;
    using DeinitializeCallback = std::function<void()>;

    // ---- lifecycle
    // Loads the configuration, creates the remote-configuration handler (waiting for it when
    // the settings ask), applies the diagnostics settings and starts every service present in
    // dependency order. `callback` receives the overall success. Throws CoreInitializationError
    // for a dependency cycle; errors of the configuration load and of Exceptions::Throw reach
    // the caller too, and leave the registry not initialising.
    static void Initialize(InitializeCallback callback = {});
    // Raises WillDeinitialize, lets a state service leave its state, destroys the framework's
    // scene objects, then stops the services in reverse start-up order.
    static void Deinitialize(DeinitializeCallback callback = {});
    // Stops the services directly; `clearServiceInstances` forgets them afterwards.
    static void ShutDown(bool clearServiceInstances, DeinitializeCallback callback = {});
    // Forwards a "back" request (the Android back key) to the UI service.
    static void RequestBack();
    // The automatic start: reads the services-facade settings and calls Initialize() when
    // initializeCoreAutomatically is set.
    static void StartAutomatically();

    // ---- services
    // The service registered for an interface or class (core or optional), or null. Services
    // live as long as the registry keeps them.
    template <class T>
    [[nodiscard]] static T* GetService() {
        return dynamic_cast<T*>(FindService(std::type_index(typeid(T))));
    }
    template <class T>
    [[nodiscard]] static T* GetModule() {
        return GetService<T>();
    }
    [[nodiscard]] static ICoreServiceBase* Property(CoreProperty property);
    [[nodiscard]] static IDataService* Data();
    [[nodiscard]] static IFrameHostService* FrameHost();
    [[nodiscard]] static IActivityService* Activity();
    [[nodiscard]] static IStateService* States();
    [[nodiscard]] static IInputService* Input();
    // The asset service's interface belongs to its own module: use GetService for it.
    [[nodiscard]] static ICoreServiceBase* Assets();
    [[nodiscard]] static IAdvertsService* Adverts();
    [[nodiscard]] static IAudioService* Audio();
    [[nodiscard]] static ILocalizationService* Localization();
    [[nodiscard]] static IPluginsService* Plugins();
    [[nodiscard]] static IStoreService* Store();
    [[nodiscard]] static IUIService* UI();
    [[nodiscard]] static ILoggerConfiguratorService* LoggerConfigurator();
    [[nodiscard]] static IRemoteConfigHandler* RemoteConfigHandler();
    // The configuration loaded by the last start-up; null before.
    [[nodiscard]] static std::shared_ptr<tessary::Config> Config();

    // ---- state and notifications
    [[nodiscard]] static bool IsInitialized();
    [[nodiscard]] static bool IsInitializing();
    [[nodiscard]] static bool IsDeinitializing();
    [[nodiscard]] static bool IsShuttingDown();
    [[nodiscard]] static engine::CallbackList<>& WillInitialize();
    [[nodiscard]] static engine::CallbackList<>& InitializationSucceeded();
    [[nodiscard]] static engine::CallbackList<>& InitializationFailed();
    [[nodiscard]] static engine::CallbackList<>& WillDeinitialize();
    [[nodiscard]] static engine::CallbackList<>& Deinitialized();

    // ---- framework scene
    // A persistent root object of the framework; Deinitialize destroys it before it stops the
    // services.
    static void AddToFrameworkScene(engine::GameObject& object);

    // ---- discovery
    // The table the next start-up of the running engine discovers services in (tests); the
    // registered table by default.
    static void UseServiceTable(ServiceTable table);
    [[nodiscard]] static std::shared_ptr<const ServiceTable> ActiveServiceTable();
    // Class full names of the services of the last start-up, in start-up order (empty when the
    // start-up stopped before ordering them, or failed in the dependency check).
    [[nodiscard]] static std::vector<std::string> ServiceOrder();

  private:
    [[nodiscard]] static ICoreServiceBase* FindService(std::type_index type);
};

}  // namespace tessary
