#pragma once
// Explicit registries of the logger's output types (by full name, with module and former names
// through ReflectionUtility) and of its configuration loaders. EngineLogOutput, ConsoleOutput
// and LoggerConfiguratorOutputLoader are registered before first use.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/logging/ILoggerOutput.h"
#include "framework/logging/ILoggerOutputConfigLoader.h"

namespace tessary {

class LoggerOutputRegistry {
  public:
    using OutputFactory = std::function<std::shared_ptr<ILoggerOutput>()>;
    using LoaderFactory = std::function<std::unique_ptr<ILoggerOutputConfigLoader>()>;

    // Registers (or replaces) an output type under its full name and module.
    static void RegisterOutput(std::string fullName, std::string moduleName, OutputFactory factory);
    // The full name a configured type name resolves to by the class-name rules of
    // TypeNameResolver (former names in array and generic forms included); nullopt when none
    // matches, also for a generic name without its module.
    [[nodiscard]] static std::optional<std::string> ResolveOutputType(std::string_view typeName);
    // A new output of a resolved type; null when the name resolves to no output type.
    [[nodiscard]] static std::shared_ptr<ILoggerOutput> CreateOutput(std::string_view typeName);

    // Loaders are created in registration order when the logger starts.
    static void RegisterLoader(std::string name, LoaderFactory factory);
    static bool UnregisterLoader(std::string_view name);
    [[nodiscard]] static std::vector<std::string> LoaderNames();
    [[nodiscard]] static std::vector<std::unique_ptr<ILoggerOutputConfigLoader>> CreateLoaders();
};

}  // namespace tessary
