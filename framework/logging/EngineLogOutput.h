#pragma once
// Writes messages to the running engine's log (errors, warnings, plain entries) and mirrors each
// to the native log.
#include "framework/logging/ILoggerOutput.h"

namespace tessary {

class EngineLogOutput : public ILoggerOutput {
  public:
    static constexpr const char* FullName = "tessary.EngineLogOutput";

    // A null context writes the message once through the context-free form.
    void Log(std::string_view message, Priority priority, Severity severity,
             const engine::GameObject* context) override;
    void Log(std::string_view message, Priority priority, Severity severity) override;

    // Native-log mirror; does nothing on this system's platforms.
    static void CoreLogUsingNSLog(std::string_view message);
};

}  // namespace tessary
