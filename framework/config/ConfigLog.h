/*
 * Offers plain and formatted messages at three severities as static calls that keep no state of
 * their own. The formatted calls meet in WriteFormat, which asks on each call whether the logger
 * exists. If it does, format and arguments are forwarded as they are; if not, the text is built
 * here and handed to WriteToEngine. The route can therefore change from one call to the next.
 */
#pragma once
// Messages of the configuration store and the file layer: through the logger once it exists,
// straight to the engine's log before that (the logger's own loader reads the store, so the
// store never creates the logger).
#include <array>
#include <span>
#include <string_view>

#include "framework/logging/Log.h"
#include "framework/logging/MessageArgs.h"
#include "framework/logging/Severity.h"

namespace tessary {

class ConfigLog {
  public:
    static void Info(std::string_view text, CallSite site = CallSite::Current());
    static void Warning(std::string_view text, CallSite site = CallSite::Current());
    static void Error(std::string_view text, CallSite site = CallSite::Current());

    template <class... A>
    static void InfoFormat(FormatText format, const A&... args) {
        WriteFormat(Severity::Info, format, args...);
    }
    template <class... A>
    static void WarningFormat(FormatText format, const A&... args) {
        WriteFormat(Severity::Warning, format, args...);
    }
    template <class... A>
    static void ErrorFormat(FormatText format, const A&... args) {
        WriteFormat(Severity::Error, format, args...);
    }

  private:
    template <class... A>
    static void WriteFormat(Severity severity, const FormatText& format, const A&... args) {
        if (Log::IsCreated()) {
            switch (severity) {
                case Severity::Info:
                    Log::InfoFormat(format, args...);
                    return;
                case Severity::Warning:
                    Log::WarningFormat(format, args...);
                    return;
                // The callers pass only Info, Warning or Error, so this branch is Error.
                default:
                    Log::ErrorFormat(format, args...);
                    return;
            }
        }
        // Up to three arguments go straight to the constructor; from four on they are gathered in
        // an array and passed as a span.
        if constexpr (sizeof...(A) <= 3) {
            const MessageArgs messageArgs(format.text, MessageArg(args)...);
            WriteToEngine(severity, messageArgs.GetMessage());
        } else {
            // Named, because the span only points at it and it has to live until the message is
            // built.
            const std::array<MessageArg, sizeof...(A)> list{MessageArg(args)...};
            const MessageArgs messageArgs(format.text, std::span<const MessageArg>(list));
            WriteToEngine(severity, messageArgs.GetMessage());
        }
    }
    static void WriteToEngine(Severity severity, std::string_view text);
};

}  // namespace tessary
