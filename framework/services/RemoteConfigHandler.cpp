/*
 * Maps type names to factories for remote configuration handlers. Register records a type with
 * ReflectionUtility and stores its factory; Create resolves a name to a registered type and runs
 * the factory stored under its full name.
 */
#include "framework/services/RemoteConfigHandler.h"

#include <map>
#include <mutex>

#include "framework/services/ServiceTable.h"
#include "framework/services/TypeNameResolver.h"
#include "framework/util/ReflectionUtility.h"

namespace tessary {

namespace {

struct Handlers {
    std::mutex mutex;
    std::map<std::string, RemoteConfigHandlerTypes::Factory, std::less<>> factories;
};

// Built on first use and never deleted, so it stays usable during static destruction. The built-in
// handler is added without the lock, since no other thread can reach the table until the
// initializer returns.
Handlers& Get() {
    static Handlers* handlers = [] {
        auto* made = new Handlers();
        made->factories.emplace(PluginsRemoteConfigHandler::FullName,
                                [] { return std::make_shared<PluginsRemoteConfigHandler>(); });
        ReflectionUtility::RegisterType(PluginsRemoteConfigHandler::FullName,
                                        std::string(ServiceTable::FrameworkModuleName));
        return made;
    }();
    return *handlers;
}

}  // namespace

// There is nothing to download, so completion is reported before the call returns.
void PluginsRemoteConfigHandler::Initialize(std::function<void()> configDownloaded) {
    if (configDownloaded) configDownloaded();
}

void PluginsRemoteConfigHandler::Deinitialize(std::function<void()> callback) {
    if (callback) callback();
}

void RemoteConfigHandlerTypes::Register(std::string fullName, std::string moduleName,
                                        Factory factory,
                                        std::initializer_list<std::string_view> formerNames) {
    Handlers& handlers = Get();
    ReflectionUtility::RegisterType(fullName, std::move(moduleName));
    for (std::string_view former : formerNames)
        ReflectionUtility::AddFormerTypeName(fullName, std::string(former));
    std::lock_guard lock(handlers.mutex);
    // Registering a name again replaces its factory. fullName is moved from last because the calls
    // above still need it.
    handlers.factories.insert_or_assign(std::move(fullName), std::move(factory));
}

std::shared_ptr<IRemoteConfigHandler> RemoteConfigHandlerTypes::Create(std::string_view typeName) {
    // Comes before resolving, because the first call registers the built-in type's name.
    Handlers& handlers = Get();
    const std::optional<RegisteredType> type = TypeNameResolver::Resolve(typeName);
    if (!type) return nullptr;
    Factory factory;
    {
        std::lock_guard lock(handlers.mutex);
        const auto it = handlers.factories.find(type->fullName);
        if (it == handlers.factories.end()) return nullptr;
        // The factory is copied under the lock and run after its release, so a factory that itself
        // calls Register or Create does not deadlock on the mutex.
        factory = it->second;
    }
    return factory ? factory() : nullptr;
}

}  // namespace tessary
