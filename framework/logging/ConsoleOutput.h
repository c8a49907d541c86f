#pragma once
// Writes each message as one line to the process's standard output.
#include "framework/logging/ILoggerOutput.h"

namespace tessary {

class ConsoleOutput : public ILoggerOutput {
  public:
    static constexpr const char* FullName = "tessary.ConsoleOutput";

    // The context is ignored.
    void Log(std::string_view message, Priority priority, Severity severity,
             const engine::GameObject* context) override;
    void Log(std::string_view message, Priority priority, Severity severity) override;
};

}  // namespace tessary
