/*
 * Fetches the settings from the active output loader on each call, keeping no copy; without a
 * loader the result is null.
 */
#include "framework/services/LoggerConfiguratorService.h"

#include "framework/logging/LoggerConfiguratorOutputLoader.h"

namespace tessary {

std::shared_ptr<const ILoggerOutputConfig> LoggerConfiguratorService::LoggerOutputConfig() const {
    const LoggerConfiguratorOutputLoader* loader = LoggerConfiguratorOutputLoader::Active();
    return loader ? loader->CurrentConfig() : nullptr;
}

}  // namespace tessary
