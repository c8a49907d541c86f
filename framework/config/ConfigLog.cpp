/*
 * Sends a message to the logger when it exists, otherwise to the running engine's log, and to
 * stderr when no engine is running either.
 */
#include "framework/config/ConfigLog.h"

#include <cstdio>

#include "engine/core/Engine.h"

namespace tessary {

void ConfigLog::Info(std::string_view text, CallSite site) {
    if (Log::IsCreated()) return Log::Info(text, site);
    // The engine route takes only the text; the call site is dropped here.
    WriteToEngine(Severity::Info, text);
}

void ConfigLog::Warning(std::string_view text, CallSite site) {
    if (Log::IsCreated()) return Log::Warning(text, site);
    WriteToEngine(Severity::Warning, text);
}

void ConfigLog::Error(std::string_view text, CallSite site) {
    if (Log::IsCreated()) return Log::Error(text, site);
    WriteToEngine(Severity::Error, text);
}

void ConfigLog::WriteToEngine(Severity severity, std::string_view text) {
    engine::Engine* running = engine::Engine::Current();
    if (running == nullptr) {
        // The precision bounds the print, because a string_view need not end in a null character.
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        return;
    }
    switch (severity) {
        case Severity::Error:
            running->Log().Error(text);
            break;
        case Severity::Warning:
            running->Log().Warning(text);
            break;
        default:
            running->Log().Info(text);
            break;
    }
}

}  // namespace tessary
