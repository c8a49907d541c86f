/*
 * Keeps two process-wide tables behind one mutex: output factories by full type name, and loader
 * factories in registration order. Get fills in the built-in entries on first use, and every
 * public method goes through it. CreateOutput turns a name into an object, asking
 * ResolveOutputType when the name is not itself a key, while CreateLoaders runs each loader
 * factory. Factories are copied under the lock and run after its release, so they may call back
 * into the registry.
 */
#include "framework/logging/LoggerOutputRegistry.h"

#include <map>
#include <mutex>

#include "framework/logging/ConsoleOutput.h"
#include "framework/logging/EngineLogOutput.h"
#include "framework/logging/LoggerConfiguratorOutputLoader.h"
#include "framework/services/TypeNameResolver.h"
#include "framework/util/ReflectionUtility.h"

namespace tessary {

namespace {

constexpr const char* ModuleName = "tessary_framework";

struct Registry {
    std::mutex mutex;
    // The transparent comparator lets a string_view be looked up without building a string.
    std::map<std::string, LoggerOutputRegistry::OutputFactory, std::less<>> outputs;
    std::vector<std::pair<std::string, LoggerOutputRegistry::LoaderFactory>> loaders;
};

Registry& Get() {
    // The static's initializer runs once even when several threads arrive together. The object is
    // never deleted, so the registry stays usable while other statics are destroyed at exit.
    static Registry* registry = [] {
        auto* made = new Registry();
        made->outputs.emplace(EngineLogOutput::FullName,
                              [] { return std::make_shared<EngineLogOutput>(); });
        made->outputs.emplace(ConsoleOutput::FullName,
                              [] { return std::make_shared<ConsoleOutput>(); });
        ReflectionUtility::RegisterType(EngineLogOutput::FullName, ModuleName);
        ReflectionUtility::RegisterType(ConsoleOutput::FullName, ModuleName);
        made->loaders.emplace_back(LoggerConfiguratorOutputLoader::FullName, [] {
            return std::make_unique<LoggerConfiguratorOutputLoader>();
        });
        return made;
    }();
    return *registry;
}

}  // namespace

void LoggerOutputRegistry::RegisterOutput(std::string fullName, std::string moduleName,
                                          OutputFactory factory) {
    Registry& registry = Get();
    ReflectionUtility::RegisterType(fullName, std::move(moduleName));
    std::lock_guard lock(registry.mutex);
    registry.outputs.insert_or_assign(std::move(fullName), std::move(factory));
}

std::optional<std::string> LoggerOutputRegistry::ResolveOutputType(std::string_view typeName) {
    // Get also registers the built-in types with ReflectionUtility, so it has to run before the
    // name is resolved.
    Registry& registry = Get();
    std::optional<RegisteredType> type;
    try {
        type = TypeNameResolver::Resolve(typeName);
    } catch (const InvalidTypeNameError&) {
        return std::nullopt;  // the logger falls back to its default output and says so
    }
    if (!type) return std::nullopt;
    std::lock_guard lock(registry.mutex);
    // A name can resolve to a registered type that is no output, hence the second check against
    // the output table.
    if (!registry.outputs.contains(type->fullName)) return std::nullopt;
    return type->fullName;
}

std::shared_ptr<ILoggerOutput> LoggerOutputRegistry::CreateOutput(std::string_view typeName) {
    Registry& registry = Get();
    OutputFactory factory;
    {
        // A resolved name is a registered full name, which need not follow the rules for
        // configured names (a generic one names no module).
        std::lock_guard lock(registry.mutex);
        if (const auto it = registry.outputs.find(typeName); it != registry.outputs.end())
            factory = it->second;
    }
    if (!factory) {
        // The lock above is already released here: ResolveOutputType takes the same mutex, which
        // is not recursive.
        const auto resolved = ResolveOutputType(typeName);
        if (!resolved) return nullptr;
        std::lock_guard lock(registry.mutex);
        // The lock was dropped after resolving, but entries are only added or replaced, never
        // erased, so the find cannot miss.
        factory = registry.outputs.find(*resolved)->second;
    }
    return factory ? factory() : nullptr;
}

void LoggerOutputRegistry::RegisterLoader(std::string name, LoaderFactory factory) {
    Registry& registry = Get();
    std::lock_guard lock(registry.mutex);
    for (auto& [existing, made] : registry.loaders)
        if (existing == name) {
            // Replacing in place keeps the loader's position: after A, B and a second A, the order
            // is still A, B.
            made = std::move(factory);
            return;
        }
    registry.loaders.emplace_back(std::move(name), std::move(factory));
}

bool LoggerOutputRegistry::UnregisterLoader(std::string_view name) {
    Registry& registry = Get();
    std::lock_guard lock(registry.mutex);
    return std::erase_if(registry.loaders,
                         [name](const auto& entry) { return entry.first == name; }) > 0;
}

std::vector<std::string> LoggerOutputRegistry::LoaderNames() {
    Registry& registry = Get();
    std::lock_guard lock(registry.mutex);
    std::vector<std::string> names;
    for (const auto& entry : registry.loaders) names.push_back(entry.first);
    return names;
}

std::vector<std::unique_ptr<ILoggerOutputConfigLoader>> LoggerOutputRegistry::CreateLoaders() {
    std::vector<LoaderFactory> factories;
    {
        Registry& registry = Get();
        std::lock_guard lock(registry.mutex);
        for (const auto& entry : registry.loaders) factories.push_back(entry.second);
    }
    std::vector<std::unique_ptr<ILoggerOutputConfigLoader>> loaders;
    // A factory may return null, and its loader is then left out of the result.
    for (const auto& factory : factories)
        if (auto loader = factory()) loaders.push_back(std::move(loader));
    return loaders;
}

}  // namespace tessary
