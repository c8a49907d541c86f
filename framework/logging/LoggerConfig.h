#pragma once
// The stored logger settings ("Logger Config Node") as plain values: filter settings per build
// kind and the category rules. The configuration store reads and writes these fields; the
// logger takes them through LoggerConfiguratorOutputLoader.
#include <string>
#include <utility>
#include <vector>

#include "framework/logging/CategoryConfig.h"
#include "framework/logging/EngineLogOutput.h"
#include "framework/logging/ILoggerOutputConfig.h"
#include "framework/logging/Severity.h"

namespace tessary {

// The severities and output of one build kind.
struct BuildFilterSettings {
    std::string outputType = EngineLogOutput::FullName;  // resolved by LoggerOutputRegistry
    Severity typeFilter = DefaultSeverityFilter;
    bool autogenerateCategories = true;

    friend bool operator==(const BuildFilterSettings&, const BuildFilterSettings&) = default;
};

// A named group of category rules. The two disable flags are editing hints, not stored.
struct CategoryGroup {
    CategoryGroup() = default;
    explicit CategoryGroup(std::string groupName)
        : disableNameChanges(true), name(std::move(groupName)) {}
    CategoryGroup(std::string groupName, bool disableCategories)
        : disableNameChanges(true),
          disableCategoriesChanges(disableCategories),
          name(std::move(groupName)) {}

    bool disableNameChanges = false;
    bool disableCategoriesChanges = false;
    std::string name = "New Group";
    std::vector<CategoryConfig> categories;

    friend bool operator==(const CategoryGroup&, const CategoryGroup&) = default;
};

// Which of the three settings applies.
enum class BuildKind { Release, Development, Editor };

struct LoggerConfig {
    // Node name, and the key it is stored under in the configuration document.
    static constexpr const char* NodeName = "Logger Config Node";
    static constexpr const char* NodeKey =
        "Tessary.FilteredLoggerConfigurator.LoggerConfiguratorConfigNode, LoggerConfigurator";

    BuildFilterSettings releaseBuildFilterSettings{EngineLogOutput::FullName,
                                                   Severity::Warning | Severity::Error, true};
    BuildFilterSettings devBuildFilterSettings;
    BuildFilterSettings editorFilterSettings;
    CategoryGroup predefinedCategories{"Predefined Categories", true};
    std::vector<CategoryConfig> customCategories;
    std::vector<CategoryGroup> groupedCategories;

    // The predefined group's rules, then the custom rules, then each group's rules in order.
    [[nodiscard]] std::vector<CategoryConfig> AllCategories() const;
    [[nodiscard]] const BuildFilterSettings& SettingsFor(BuildKind kind) const noexcept;

    friend bool operator==(const LoggerConfig&, const LoggerConfig&) = default;
};

// The build kind of the running application: the editor platform, else a development build,
// else release (tessary::Application::IsDevelopmentBuild).
[[nodiscard]] BuildKind CurrentBuildKind();

// A LoggerConfig as an output configuration. It answers from the current build kind's settings,
// always disables the built-in output, and keeps its identity when its values are replaced.
class LoggerConfigOutput final : public ILoggerOutputConfig {
  public:
    explicit LoggerConfigOutput(LoggerConfig config) : config_(std::move(config)) {}

    [[nodiscard]] const LoggerConfig& Config() const noexcept { return config_; }
    void Assign(LoggerConfig config) { config_ = std::move(config); }

    [[nodiscard]] std::optional<std::vector<CategoryConfig>> Categories() const override {
        return config_.AllCategories();
    }
    [[nodiscard]] Severity TypeFilter() const override { return Current().typeFilter; }
    [[nodiscard]] std::string OutputProviderType() const override { return Current().outputType; }
    [[nodiscard]] bool DisableBuiltInOutput() const override { return true; }
    [[nodiscard]] std::string TypeName() const override {
        return "Tessary.FilteredLoggerConfigurator.LoggerConfiguratorConfigNode";
    }
    [[nodiscard]] const BuildFilterSettings& Current() const {
        return config_.SettingsFor(CurrentBuildKind());
    }

  private:
    LoggerConfig config_;
};

}  // namespace tessary
