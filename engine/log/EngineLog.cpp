/*
 * Turns each log call into one entry that may be echoed to standard error, is captured in memory
 * and goes to the sink if one is set. Info, Warning and Error all pass through Write, and one
 * mutex guards the capture, the echo settings and the sink.
 */
#include "engine/log/EngineLog.h"

#include <cstdio>

#include "engine/core/GameObject.h"

namespace engine {

std::string_view ToString(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

void EngineLog::Info(std::string_view message, const GameObject* context) {
    Write(LogLevel::Info, message, context);
}
void EngineLog::Warning(std::string_view message, const GameObject* context) {
    Write(LogLevel::Warning, message, context);
}
void EngineLog::Error(std::string_view message, const GameObject* context) {
    Write(LogLevel::Error, message, context);
}

void EngineLog::Write(LogLevel level, std::string_view message, const GameObject* context) {
    LogEntry entry{level, std::string(message), context ? context->Name() : std::string()};
    Sink sink;
    {
        std::lock_guard lock(mutex_);
        // Relies on LogLevel being declared in rising severity; entries below the minimum are
        // still captured and sent on.
        if (echo_ && level >= minimumEcho_) {
            if (entry.context.empty())
                std::fprintf(stderr, "[%s] %s\n", ToString(level).data(), entry.message.c_str());
            else
                std::fprintf(stderr, "[%s] %s (%s)\n", ToString(level).data(),
                             entry.message.c_str(), entry.context.c_str());
        }
        // Dropping a tenth at once avoids shifting the vector on every write at the limit: at
        // 100000 entries the oldest 10000 go, leaving 90001 after the push.
        if (entries_.size() >= CaptureLimit) entries_.erase(entries_.begin(), entries_.begin() + CaptureLimit / 10);
        entries_.push_back(entry);
        // Copied here and called after unlocking, so a sink may itself log without deadlocking on
        // the non-recursive mutex.
        sink = sink_;
    }
    if (sink) sink(entry);
}

std::vector<LogEntry> EngineLog::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

bool EngineLog::Contains(LogLevel level, std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.level == level && e.message.find(fragment) != std::string::npos) return true;
    return false;
}

std::size_t EngineLog::Count(LogLevel level) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& e : entries_) n += e.level == level ? 1 : 0;
    return n;
}

void EngineLog::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void EngineLog::SetEchoToStderr(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

void EngineLog::SetMinimumEchoLevel(LogLevel level) {
    std::lock_guard lock(mutex_);
    minimumEcho_ = level;
}

// A Write on another thread that has already copied the old sink may still call it after this
// returns.
void EngineLog::SetSink(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

}  // namespace engine
