/*
 * Answers the configuration queries with fixed values, except for the provider type, which the
 * constructor sets and SetOutputProviderType can replace.
 */
#pragma once
// The built-in output configuration: every severity to the engine's log, no category rules.
#include <string>
#include <utility>

#include "framework/logging/ILoggerOutputConfig.h"

namespace tessary {

class DefaultOutputConfig final : public ILoggerOutputConfig {
  public:
    DefaultOutputConfig();

    // Returns no list at all, which a caller can tell apart from an empty list.
    [[nodiscard]] std::optional<std::vector<CategoryConfig>> Categories() const override {
        return std::nullopt;
    }
    [[nodiscard]] Severity TypeFilter() const override { return DefaultSeverityFilter; }
    [[nodiscard]] std::string OutputProviderType() const override { return outputProviderType_; }
    // Stores the name unchecked; OutputProviderType returns it from then on.
    void SetOutputProviderType(std::string typeName) { outputProviderType_ = std::move(typeName); }
    [[nodiscard]] bool DisableBuiltInOutput() const override { return false; }
    [[nodiscard]] std::string TypeName() const override { return "tessary.DefaultOutputConfig"; }

  private:
    std::string outputProviderType_;
};

}  // namespace tessary
