#pragma once
// The engine's own log: info, warning and error entries, written to standard error and kept in
// an in-memory capture that tests and tools read.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

enum class LogLevel { Info, Warning, Error };

std::string_view ToString(LogLevel level) noexcept;

struct LogEntry {
    LogLevel level = LogLevel::Info;
    std::string message;
    std::string context;  // name of the context object, empty when none was given
};

class EngineLog {
public:
    using Sink = std::function<void(const LogEntry&)>;

    void Info(std::string_view message, const GameObject* context = nullptr);
    void Warning(std::string_view message, const GameObject* context = nullptr);
    void Error(std::string_view message, const GameObject* context = nullptr);
    void Write(LogLevel level, std::string_view message, const GameObject* context = nullptr);

    // Copy of every entry kept so far (the capture keeps at most `CaptureLimit` newest entries).
    [[nodiscard]] std::vector<LogEntry> Entries() const;
    // True when some captured entry of `level` contains `fragment`.
    [[nodiscard]] bool Contains(LogLevel level, std::string_view fragment) const;
    [[nodiscard]] std::size_t Count(LogLevel level) const;
    void Clear();

    // Standard error output; on by default, off in tests that only read the capture.
    void SetEchoToStderr(bool echo);
    void SetMinimumEchoLevel(LogLevel level);
    // An extra receiver of every entry (the renderer's console, a test), called under no lock.
    void SetSink(Sink sink);

    static constexpr std::size_t CaptureLimit = 100000;

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
    bool echo_ = true;
    LogLevel minimumEcho_ = LogLevel::Info;
    Sink sink_;
};

}  // namespace engine
