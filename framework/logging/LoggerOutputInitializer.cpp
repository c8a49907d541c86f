/*
 * Connects the configuration loaders to the logger. It takes ownership of the loaders, subscribes
 * to their changes, adds what each one loads and then sets whether the logger autogenerates
 * categories. Later change notices swap the configuration and work out that flag again.
 */
#include "framework/logging/LoggerOutputInitializer.h"

#include "framework/logging/Logger.h"
#include "framework/logging/LoggerOutputRegistry.h"

namespace tessary {

void LoggerOutputInitializer::LoadConfigs() {
    LoadConfigs(LoggerOutputRegistry::CreateLoaders());
}

void LoggerOutputInitializer::LoadConfigs(
    std::vector<std::unique_ptr<ILoggerOutputConfigLoader>> loaders) {
    for (auto& loader : loaders) loaders_.push_back(std::move(loader));
    if (loaders_.empty()) {
        logger_.SetAutogenerateCategories(true);
        return;
    }
    bool autogenerate = false;
    for (auto& loader : loaders_) {
        loader->LoggerOutputConfigChangedFrom.Add(this, &LoggerOutputInitializer::OnConfigChanged);
        auto config = loader->Load();
        if (!config) continue;
        logger_.AddConfig(config);
        autogenerate = autogenerate || loader->AutogenerateCategories();
    }
    logger_.SetAutogenerateCategories(autogenerate);
}

void LoggerOutputInitializer::OnConfigChanged(
    const ILoggerOutputConfigLoader::ConfigPtr& newConfig,
    const ILoggerOutputConfigLoader::ConfigPtr& oldConfig) {
    // Old and new may be the same object with refreshed values, so the removal comes before the
    // adding. Either may be null, which leaves just the other step.
    if (oldConfig) logger_.RemoveConfig(oldConfig);
    if (newConfig) logger_.AddConfig(newConfig);
    bool autogenerate = false;
    for (const auto& loader : loaders_)
        autogenerate = autogenerate || loader->AutogenerateCategories();
    logger_.SetAutogenerateCategories(autogenerate);
}

}  // namespace tessary
