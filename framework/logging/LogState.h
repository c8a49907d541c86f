#pragma once
// Internal: the logging state of one running engine (or of the process when none runs).
#include <memory>

#include "framework/logging/Logger.h"
#include "framework/logging/LoggerConfiguratorOutputLoader.h"

namespace tessary {

struct LogState {
    LogState() = default;
    ~LogState();
    LogState(const LogState&) = delete;
    LogState& operator=(const LogState&) = delete;

    // Declared before the logger, which owns the loaders that refer to these.
    LoggerConfiguratorOutputLoader::Provider loggerConfigProvider;
    LoggerConfiguratorOutputLoader* activeConfiguratorLoader = nullptr;
    bool constructing = false;
    std::unique_ptr<Logger> logger;
};

// The state of the running engine; null when no engine runs or it has none yet.
[[nodiscard]] LogState* FindLogState();
// The state of the running engine (the process-wide one without an engine), made on first use.
[[nodiscard]] LogState& CurrentLogState();

}  // namespace tessary
