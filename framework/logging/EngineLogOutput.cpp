/*
 * Passes each message to the current engine's log at the level matching its severity, then to the
 * native mirror. Both overloads look the engine up on every call, so no engine pointer is kept
 * between messages.
 */
#include "framework/logging/EngineLogOutput.h"

#include "engine/core/Engine.h"

namespace tessary {

void EngineLogOutput::Log(std::string_view message, Priority priority, Severity severity,
                          const engine::GameObject* context) {
    if (!context) {
        Log(message, priority, severity);
        // The context-free overload calls the mirror itself, so going on from here would mirror
        // the message twice.
        return;
    }
    engine::Engine* current = engine::Engine::Current();
    // Without a current engine the message is dropped, and the mirror is not called either.
    if (!current) return;
    switch (severity) {
        case Severity::Error:
            current->Log().Error(message, context);
            break;
        case Severity::Warning:
            current->Log().Warning(message, context);
            break;
        case Severity::Info:
            current->Log().Info(message, context);
            break;
        default:
            return;
    }
    CoreLogUsingNSLog(message);
}

void EngineLogOutput::Log(std::string_view message, Priority, Severity severity) {
    engine::Engine* current = engine::Engine::Current();
    if (!current) return;
    switch (severity) {
        case Severity::Error:
            current->Log().Error(message);
            break;
        case Severity::Warning:
            current->Log().Warning(message);
            break;
        case Severity::Info:
            current->Log().Info(message);
            break;
        // A severity outside the three cases, such as None, is not logged, and returning here
        // skips the mirror too.
        default:
            return;
    }
    CoreLogUsingNSLog(message);
}

void EngineLogOutput::CoreLogUsingNSLog(std::string_view) {}

}  // namespace tessary
