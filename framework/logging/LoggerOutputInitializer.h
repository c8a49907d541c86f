#pragma once
// Creates the registered loaders when the logger starts, adds their configurations and follows
// their later changes.
#include <memory>
#include <vector>

#include "framework/logging/ILoggerOutputConfigLoader.h"

namespace tessary {

class Logger;

class LoggerOutputInitializer {
  public:
    explicit LoggerOutputInitializer(Logger& logger) : logger_(logger) {}
    LoggerOutputInitializer(const LoggerOutputInitializer&) = delete;
    LoggerOutputInitializer& operator=(const LoggerOutputInitializer&) = delete;

    // Loads from every loader of LoggerOutputRegistry, in registration order.
    void LoadConfigs();
    // The same with the given loaders (tests).
    void LoadConfigs(std::vector<std::unique_ptr<ILoggerOutputConfigLoader>> loaders);

    [[nodiscard]] const std::vector<std::unique_ptr<ILoggerOutputConfigLoader>>& Loaders() const {
        return loaders_;
    }

  private:
    void OnConfigChanged(const ILoggerOutputConfigLoader::ConfigPtr& newConfig,
                         const ILoggerOutputConfigLoader::ConfigPtr& oldConfig);

    Logger& logger_;
    std::vector<std::unique_ptr<ILoggerOutputConfigLoader>> loaders_;
};

}  // namespace tessary
