/*
 * Prints messages of a single known severity to standard output; the overload with a context
 * forwards to the other, so one check serves both.
 */
#include "framework/logging/ConsoleOutput.h"

#include <cstdio>
#include <string>

namespace tessary {

void ConsoleOutput::Log(std::string_view message, Priority priority, Severity severity,
                        const engine::GameObject*) {
    Log(message, priority, severity);
}

void ConsoleOutput::Log(std::string_view message, Priority, Severity severity) {
    // Severity::None, for instance, prints nothing.
    if (severity != Severity::Info && severity != Severity::Warning && severity != Severity::Error)
        return;
    std::string line;
    line.reserve(message.size() + 1);
    line.append(message);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);  // one write per line
}

}  // namespace tessary
