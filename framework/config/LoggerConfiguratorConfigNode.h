#pragma once
// The stored logger settings ("Logger Config Node"): a plain-object node holding the fields of
// LoggerConfig. Once the application configuration is loaded, the logger reads this node and
// follows its external updates.
#include <string_view>
#include <tuple>

#include "framework/config/ConfigField.h"
#include "framework/config/ConfigNode.h"
#include "framework/logging/LoggerConfig.h"

namespace tessary {

template <>
struct ConfigFieldsOf<CategoryConfig> {
    static constexpr auto Get() {
        return std::make_tuple(ConfigField("category", &CategoryConfig::category),
                               ConfigField("logTypeFilter", &CategoryConfig::logTypeFilter),
                               ConfigField("minimumPriority", &CategoryConfig::minimumPriority),
                               ConfigField("readOnlyCategory", &CategoryConfig::readOnlyCategory));
    }
};

template <>
struct ConfigFieldsOf<BuildFilterSettings> {
    static constexpr auto Get() {
        return std::make_tuple(
            ConfigField("outputType", &BuildFilterSettings::outputType),
            ConfigField("typeFilter", &BuildFilterSettings::typeFilter),
            ConfigField("autogenerateCategories", &BuildFilterSettings::autogenerateCategories));
    }
};

// The two disable flags are editing hints and are not stored.
template <>
struct ConfigFieldsOf<CategoryGroup> {
    static constexpr auto Get() {
        return std::make_tuple(ConfigField("name", &CategoryGroup::name),
                               ConfigField("categories", &CategoryGroup::categories));
    }
};

template <>
struct ConfigFieldsOf<LoggerConfig> {
    static constexpr auto Get() {
        return std::make_tuple(
            ConfigField("releaseBuildFilterSettings", &LoggerConfig::releaseBuildFilterSettings),
            ConfigField("devBuildFilterSettings", &LoggerConfig::devBuildFilterSettings),
            ConfigField("editorFilterSettings", &LoggerConfig::editorFilterSettings),
            ConfigField("predefinedCategories", &LoggerConfig::predefinedCategories),
            ConfigField("customCategories", &LoggerConfig::customCategories),
            ConfigField("groupedCategories", &LoggerConfig::groupedCategories));
    }
};

class LoggerConfiguratorConfigNode : public JsonConfigNode, public LoggerConfig {
  public:
    static constexpr std::string_view FullName =
        "Tessary.FilteredLoggerConfigurator.LoggerConfiguratorConfigNode";
    static constexpr std::string_view ModuleName = "LoggerConfigurator";
    static constexpr std::string_view NodeName = "Logger Config Node";

    static constexpr auto Fields() { return ConfigFieldsOf<LoggerConfig>::Get(); }

    // The settings as the logger takes them.
    [[nodiscard]] LoggerConfig ToLoggerConfig() const {
        return static_cast<const LoggerConfig&>(*this);
    }

    // Lets the logger of the running engine read this node from the application configuration
    // and follow its external updates. Called when the configuration is (re)loaded.
    static void ConnectToLogger();
};

}  // namespace tessary
