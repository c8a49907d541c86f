/*
 * Turns each logging call into a severity, a priority, an optional context and a call site, and
 * passes them to one of three private writers. Write takes plain messages, WriteFormat takes
 * formats with arguments and WriteParameters takes a ready span. Each writer gets the logger, asks
 * MayAccept for an admission and builds the message only when that succeeds, then hands both to
 * Dispatch. Messages refer to the caller's objects without copying them, so the text has to be
 * produced before the call returns.
 */
#pragma once
// The logging front end used by all framework and SDK code: one family of operations per
// severity, plain (text, any formattable value, or a builder returning text) and formatted
// ("{0}" composite formats, formatted only once an output accepts the message). The logger is
// created on first use, one per running engine.
#include <array>
#include <atomic>
#include <concepts>
#include <span>
#include <string_view>
#include <type_traits>

#include "framework/logging/CallSite.h"
#include "framework/logging/Logger.h"
#include "framework/logging/MessageArgs.h"
#include "framework/logging/Severity.h"

namespace engine {
class GameObject;
}

namespace tessary {

// An engine object a message refers to (a pointer, possibly null; never an integer).
template <class C>
concept LogContext = std::convertible_to<C, const engine::GameObject*> && !std::is_integral_v<C>;

// A composite format together with the code location it is written at.
struct FormatText {
    // The default argument is evaluated where the conversion from the format text takes place,
    // which is in the caller of InfoFormat and its siblings. They end in a parameter pack and so
    // have no place for a trailing site parameter of their own.
    template <class S>
    requires std::convertible_to<const S&, std::string_view> FormatText(
        const S& format,  // NOLINT(google-explicit-constructor)
        CallSite callSite = CallSite::Current())
    noexcept : text(format), site(callSite) {}
    // A view of the caller's text. A temporary string lasts until the end of the logging
    // statement, so a FormatText must not be kept longer than that.
    std::string_view text;
    CallSite site;
};

namespace detail {
// The order of the branches matters: character pointers come first so that null can be handled,
// then other text, then callables, then whatever fmt can format. A string literal takes the first
// branch and ends at its first null character. Info(42) takes the last one and writes "42". Apart
// from the null case the result refers to `message` or its characters, so it must not outlive
// them.
template <class M>
LogMessage MakeLogMessage(const M& message) {
    if constexpr (std::is_convertible_v<const M&, const char*>) {
        // A null pointer becomes an empty text, because building a string_view from null is
        // undefined.
        const char* chars = message;
        return LogMessage(chars ? std::string_view(chars) : std::string_view());
    } else if constexpr (std::is_convertible_v<const M&, std::string_view>) {
        return LogMessage(std::string_view(message));
    } else if constexpr (std::is_invocable_v<const M&>) {
        // The lambda captures nothing, so it converts to a plain function pointer and the builder
        // travels as the untyped source. The builder runs when LogMessage::Text is called, so a
        // rejected message does not run it.
        return LogMessage(&message, [](const void* source, fmt::memory_buffer& out) {
            // Binding to a const reference keeps a returned temporary string alive until it has
            // been appended.
            const auto& text = (*static_cast<const M*>(source))();
            if constexpr (std::is_convertible_v<decltype(text), std::string_view>) {
                const std::string_view view(text);
                out.append(view.data(), view.data() + view.size());
            } else {
                // A builder may also return something other than text, such as a number.
                fmt::format_to(std::back_inserter(out), "{}", text);
            }
        });
    } else {
        return LogMessage(&message, [](const void* source, fmt::memory_buffer& out) {
            fmt::format_to(std::back_inserter(out), "{}", *static_cast<const M*>(source));
        });
    }
}
}  // namespace detail

// Has static members only. The configuration lives in the Logger, and the one thing kept here is
// the pointer to the published logger.
class Log {
  public:
    static constexpr const char* FullName = "tessary.Log";

    // The logger of the running engine (a process-wide one when no engine runs), made on first
    // use: the built-in engine-log configuration, then every registered loader's configuration.
    [[nodiscard]] static Logger& Instance() {
        // The acquire load pairs with the release store in CreateInstance, so a pointer seen here
        // leads to a fully constructed logger. Its loaders may still be adding configurations at
        // that moment.
        if (Logger* logger = active_.load(std::memory_order_acquire)) return *logger;
        return CreateInstance();
    }
    // Does not create the logger. It already returns true while the loaders run, because the
    // logger is stored before they start.
    [[nodiscard]] static bool IsCreated() noexcept;
    // True while the logger is being made (loaders may log; that goes to the built-in output).
    [[nodiscard]] static bool IsConstructing() noexcept;

    // ---- plain messages: Info/Warning/Error(message [, priority] [, context])
    template <class M>
    static void Info(const M& message, CallSite site = CallSite::Current()) {
        Write(Severity::Info, DefaultPriority, nullptr, false, message, site);
    }
    template <class M>
    static void Info(const M& message, Priority priority, CallSite site = CallSite::Current()) {
        Write(Severity::Info, priority, nullptr, false, message, site);
    }
    // A literal nullptr also selects this overload. The entry then counts as having a context, and
    // the outputs get the Log overload with a null context, not the one without.
    template <class M, LogContext C>
    static void Info(const M& message, C context, CallSite site = CallSite::Current()) {
        Write(Severity::Info, DefaultPriority, context, true, message, site);
    }
    template <class M, LogContext C>
    static void Info(const M& message, Priority priority, C context,
                     CallSite site = CallSite::Current()) {
        Write(Severity::Info, priority, context, true, message, site);
    }

    template <class M>
    static void Warning(const M& message, CallSite site = CallSite::Current()) {
        Write(Severity::Warning, DefaultPriority, nullptr, false, message, site);
    }
    template <class M>
    static void Warning(const M& message, Priority priority, CallSite site = CallSite::Current()) {
        Write(Severity::Warning, priority, nullptr, false, message, site);
    }
    template <class M, LogContext C>
    static void Warning(const M& message, C context, CallSite site = CallSite::Current()) {
        Write(Severity::Warning, DefaultPriority, context, true, message, site);
    }
    template <class M, LogContext C>
    static void Warning(const M& message, Priority priority, C context,
                        CallSite site = CallSite::Current()) {
        Write(Severity::Warning, priority, context, true, message, site);
    }

    template <class M>
    static void Error(const M& message, CallSite site = CallSite::Current()) {
        Write(Severity::Error, DefaultPriority, nullptr, false, message, site);
    }
    template <class M>
    static void Error(const M& message, Priority priority, CallSite site = CallSite::Current()) {
        Write(Severity::Error, priority, nullptr, false, message, site);
    }
    template <class M, LogContext C>
    static void Error(const M& message, C context, CallSite site = CallSite::Current()) {
        Write(Severity::Error, DefaultPriority, context, true, message, site);
    }
    template <class M, LogContext C>
    static void Error(const M& message, Priority priority, C context,
                      CallSite site = CallSite::Current()) {
        Write(Severity::Error, priority, context, true, message, site);
    }

    // ---- formatted: XFormat([priority,] [context,] format, args...). One to three arguments
    // fill arg1..arg3; more, or a span, use the parameters array.
    template <class... A>
    static void InfoFormat(FormatText format, const A&... args) {
        WriteFormat(Severity::Info, DefaultPriority, nullptr, false, format, args...);
    }
    template <class... A>
    static void InfoFormat(Priority priority, FormatText format, const A&... args) {
        WriteFormat(Severity::Info, priority, nullptr, false, format, args...);
    }
    // The LogContext constraint keeps a format string in first position from being taken as the
    // context, since a character pointer does not convert to an engine object pointer.
    template <LogContext C, class... A>
    static void InfoFormat(C context, FormatText format, const A&... args) {
        WriteFormat(Severity::Info, DefaultPriority, context, true, format, args...);
    }
    template <LogContext C, class... A>
    static void InfoFormat(Priority priority, C context, FormatText format, const A&... args) {
        WriteFormat(Severity::Info, priority, context, true, format, args...);
    }
    // Chosen for an exact span, because a non-template wins over an equally good template. A
    // container of MessageArg fits the template better and is recognised in WriteFormat.
    static void InfoFormat(FormatText format, std::span<const MessageArg> parameters) {
        WriteParameters(Severity::Info, DefaultPriority, nullptr, false, format, parameters);
    }

    template <class... A>
    static void WarningFormat(FormatText format, const A&... args) {
        WriteFormat(Severity::Warning, DefaultPriority, nullptr, false, format, args...);
    }
    template <class... A>
    static void WarningFormat(Priority priority, FormatText format, const A&... args) {
        WriteFormat(Severity::Warning, priority, nullptr, false, format, args...);
    }
    template <LogContext C, class... A>
    static void WarningFormat(C context, FormatText format, const A&... args) {
        WriteFormat(Severity::Warning, DefaultPriority, context, true, format, args...);
    }
    template <LogContext C, class... A>
    static void WarningFormat(Priority priority, C context, FormatText format, const A&... args) {
        WriteFormat(Severity::Warning, priority, context, true, format, args...);
    }
    static void WarningFormat(FormatText format, std::span<const MessageArg> parameters) {
        WriteParameters(Severity::Warning, DefaultPriority, nullptr, false, format, parameters);
    }

    template <class... A>
    static void ErrorFormat(FormatText format, const A&... args) {
        WriteFormat(Severity::Error, DefaultPriority, nullptr, false, format, args...);
    }
    template <class... A>
    static void ErrorFormat(Priority priority, FormatText format, const A&... args) {
        WriteFormat(Severity::Error, priority, nullptr, false, format, args...);
    }
    template <LogContext C, class... A>
    static void ErrorFormat(C context, FormatText format, const A&... args) {
        WriteFormat(Severity::Error, DefaultPriority, context, true, format, args...);
    }
    template <LogContext C, class... A>
    static void ErrorFormat(Priority priority, C context, FormatText format, const A&... args) {
        WriteFormat(Severity::Error, priority, context, true, format, args...);
    }
    static void ErrorFormat(FormatText format, std::span<const MessageArg> parameters) {
        WriteParameters(Severity::Error, DefaultPriority, nullptr, false, format, parameters);
    }

    // ---- queries on DefaultOutputConfiguration (or a given active configuration)
    [[nodiscard]] static bool CanDisplayLog(Severity severity, CallSite site = CallSite::Current());
    [[nodiscard]] static bool CanDisplayLog(Priority priority, Severity severity,
                                            CallSite site = CallSite::Current());
    // The configuration is looked up by address among the active ones. One that is not active gets
    // the answer true.
    [[nodiscard]] static bool CanDisplayLog(const ILoggerOutputConfig& outputConfig,
                                            Severity severity, CallSite site = CallSite::Current());
    [[nodiscard]] static bool CanDisplayLog(const ILoggerOutputConfig& outputConfig,
                                            Priority priority, Severity severity,
                                            CallSite site = CallSite::Current());

    // Goes through Instance(), so a first call creates the logger and runs its loaders before this
    // configuration is added.
    static void AddConfig(const std::shared_ptr<ILoggerOutputConfig>& config);
    static void RemoveConfig(const std::shared_ptr<ILoggerOutputConfig>& config);
    [[nodiscard]] static bool AutogenerateCategories();
    static void SetAutogenerateCategories(bool on);

  private:
    // Lets the destructor of LogState reset active_.
    friend struct LogState;

    // The admission holds one configuration list from the decision to the end of Dispatch, so a
    // change made by another thread in between does not mix two lists. The message is wrapped only
    // after acceptance, which keeps rejected calls free of formatting.
    template <class M>
    static void Write(Severity severity, Priority priority, const engine::GameObject* context,
                      bool hasContext, const M& message, const CallSite& site) {
        Logger& logger = Instance();
        const Logger::Admission admission = logger.MayAccept(severity, priority, site);
        if (!admission) return;
        logger.Dispatch(detail::MakeLogMessage(message), priority, severity, context, hasContext,
                        site, &admission);
    }

    template <class... A>
    static void WriteFormat(Severity severity, Priority priority, const engine::GameObject* context,
                            bool hasContext, const FormatText& format, const A&... args) {
        Logger& logger = Instance();
        const Logger::Admission admission = logger.MayAccept(severity, priority, format.site);
        if (!admission) return;
        // A single argument that converts to a span, such as a std::vector of MessageArg, supplies
        // the parameters themselves. Without this branch it would be treated as one value for
        // "{0}".
        if constexpr (sizeof...(A) == 1 &&
                      (std::is_convertible_v<const A&, std::span<const MessageArg>> && ...)) {
            const MessageArgs messageArgs(format.text, std::span<const MessageArg>(args...));
            logger.Dispatch(LogMessage(messageArgs), priority, severity, context, hasContext,
                            format.site, &admission);
        } else if constexpr (sizeof...(A) <= 3) {
            // Also handles a format without arguments, where the pack is empty.
            const MessageArgs messageArgs(format.text, MessageArg(args)...);
            logger.Dispatch(LogMessage(messageArgs), priority, severity, context, hasContext,
                            format.site, &admission);
        } else {
            // The array is a named local because the span in messageArgs points into it until
            // Dispatch returns. A call with five arguments makes an array of five.
            const std::array<MessageArg, sizeof...(A)> list{MessageArg(args)...};
            const MessageArgs messageArgs(format.text, std::span<const MessageArg>(list));
            logger.Dispatch(LogMessage(messageArgs), priority, severity, context, hasContext,
                            format.site, &admission);
        }
    }

    static void WriteParameters(Severity severity, Priority priority,
                                const engine::GameObject* context, bool hasContext,
                                const FormatText& format, std::span<const MessageArg> parameters);

    static Logger& CreateInstance();

    // Does not own the logger, which belongs to a LogState. It stays null while only the
    // process-wide logger is in use, and is reset when the state that owns the logger is
    // destroyed.
    inline static std::atomic<Logger*> active_{nullptr};
};

// A second facade with the three plain operations.
class LogEvents {
  public:
    // The site is passed on explicitly. Left to its default inside this body, it would name this
    // function and not the caller, and category rules would then be matched against the wrong
    // code.
    template <class M>
    static void Info(const M& message, CallSite site = CallSite::Current()) {
        Log::Info(message, site);
    }
    template <class M>
    static void Warning(const M& message, CallSite site = CallSite::Current()) {
        Log::Warning(message, site);
    }
    template <class M>
    static void Error(const M& message, CallSite site = CallSite::Current()) {
        Log::Error(message, site);
    }
};

}  // namespace tessary
