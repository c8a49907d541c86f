#pragma once
// The description of one output configuration: which output, which severities, which category
// rules, and whether it replaces the built-in engine-log configuration.
#include <optional>
#include <string>
#include <vector>

#include "framework/logging/CategoryConfig.h"
#include "framework/logging/Severity.h"

namespace tessary {

class ILoggerOutputConfig {
  public:
    virtual ~ILoggerOutputConfig() = default;
    // The category rules; nullopt when the configuration has none.
    [[nodiscard]] virtual std::optional<std::vector<CategoryConfig>> Categories() const = 0;
    [[nodiscard]] virtual Severity TypeFilter() const = 0;
    // Name of the output type to instantiate, resolved through LoggerOutputRegistry (full name,
    // optional ", Module", former names).
    [[nodiscard]] virtual std::string OutputProviderType() const = 0;
    [[nodiscard]] virtual bool DisableBuiltInOutput() const = 0;
    // Full type name shown in the logger's warnings about this configuration.
    [[nodiscard]] virtual std::string TypeName() const = 0;
};

}  // namespace tessary
