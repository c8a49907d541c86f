#pragma once
// A source of one output configuration, asked once when the logger starts and able to replace
// its configuration later through LoggerOutputConfigChangedFrom(new, old).
#include <memory>

#include "engine/events/CallbackList.h"
#include "framework/logging/ILoggerOutputConfig.h"

namespace tessary {

class ILoggerOutputConfigLoader {
  public:
    using ConfigPtr = std::shared_ptr<ILoggerOutputConfig>;

    virtual ~ILoggerOutputConfigLoader() = default;
    // Handlers take the new configuration and the old one (either may be null).
    engine::CallbackList<const ConfigPtr&, const ConfigPtr&> LoggerOutputConfigChangedFrom;
    [[nodiscard]] virtual bool AutogenerateCategories() const = 0;
    // The loader's configuration, or null when it has none.
    [[nodiscard]] virtual ConfigPtr Load() = 0;
};

}  // namespace tessary
