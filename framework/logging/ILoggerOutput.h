#pragma once
// A sink of log messages (the engine's log, the console, a test's recorder). The logger has
// already filtered and formatted what it hands over.
#include <string_view>

#include "framework/logging/Severity.h"

namespace engine {
class GameObject;
}

namespace tessary {

class ILoggerOutput {
  public:
    virtual ~ILoggerOutput() = default;
    // `context` is the engine object the entry refers to; it may be null.
    virtual void Log(std::string_view message, Priority priority, Severity severity,
                     const engine::GameObject* context) = 0;
    virtual void Log(std::string_view message, Priority priority, Severity severity) = 0;
};

}  // namespace tessary
