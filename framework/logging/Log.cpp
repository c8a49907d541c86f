/*
 * Finds or creates the state that holds the logger and passes the front end's out-of-line calls to
 * it. The state belongs to the running engine, or to the process when there is none.
 * CreateInstance builds the logger in two steps, construction and then loading of configurations,
 * and publishes an engine's logger in active_. The destructor of LogState withdraws that pointer
 * again.
 */
#include "framework/logging/Log.h"

#include <mutex>

#include "engine/core/Engine.h"
#include "framework/logging/LogState.h"

namespace tessary {

// Clears active_ only while it still points to this state's logger, so a logger published by
// another state stays. The body runs before the members are destroyed, so the pointer goes before
// the logger does.
LogState::~LogState() {
    Logger* mine = logger.get();
    Log::active_.compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel);
}

namespace {
// Without a running engine the process keeps one state for good.
LogState& ProcessLogState() {
    // Allocated and not deleted, so code that logs during static destruction still finds it.
    static LogState* state = new LogState();
    return *state;
}
}  // namespace

LogState* FindLogState() {
    engine::Engine* current = engine::Engine::Current();
    return current ? current->FindState<LogState>() : &ProcessLogState();
}

LogState& CurrentLogState() {
    engine::Engine* current = engine::Engine::Current();
    return current ? current->State<LogState>() : ProcessLogState();
}

Logger& Log::CreateInstance() {
    // Serialises first uses; recursive because loaders may log while the logger is being made.
    static std::recursive_mutex creating;
    std::lock_guard lock(creating);
    engine::Engine* current = engine::Engine::Current();
    LogState& state = CurrentLogState();
    // A loader that logs comes back here on the same thread and finds the logger already set, so
    // it is not built twice.
    if (!state.logger) {
        state.constructing = true;
        state.logger = std::make_unique<Logger>();
        // Published before the loaders run, so that what they log reaches the built-in output.
        if (current) active_.store(state.logger.get(), std::memory_order_release);
        state.logger->LoadLoaderConfigurations();
        state.constructing = false;
    }
    // Also covers a logger that already existed while active_ was null. Without an engine active_
    // is left alone, so Instance() keeps taking this locked path.
    if (current) active_.store(state.logger.get(), std::memory_order_release);
    return *state.logger;
}

bool Log::IsCreated() noexcept {
    const LogState* state = FindLogState();
    return state && state->logger;
}

bool Log::IsConstructing() noexcept {
    const LogState* state = FindLogState();
    return state && state->constructing;
}

void Log::WriteParameters(Severity severity, Priority priority, const engine::GameObject* context,
                          bool hasContext, const FormatText& format,
                          std::span<const MessageArg> parameters) {
    Logger& logger = Instance();
    // The admission must outlive Dispatch, which reads the configuration list it holds.
    const Logger::Admission admission = logger.MayAccept(severity, priority, format.site);
    if (!admission) return;
    const MessageArgs messageArgs(format.text, parameters);
    logger.Dispatch(LogMessage(messageArgs), priority, severity, context, hasContext, format.site,
                    &admission);
}

bool Log::CanDisplayLog(Severity severity, CallSite site) {
    return CanDisplayLog(DefaultPriority, severity, site);
}

bool Log::CanDisplayLog(Priority priority, Severity severity, CallSite site) {
    Logger::Categories categories;
    return Instance().CanDisplayLog(priority, severity, categories, site);
}

bool Log::CanDisplayLog(const ILoggerOutputConfig& outputConfig, Severity severity, CallSite site) {
    return CanDisplayLog(outputConfig, DefaultPriority, severity, site);
}

bool Log::CanDisplayLog(const ILoggerOutputConfig& outputConfig, Priority priority,
                        Severity severity, CallSite site) {
    Logger::Categories categories;
    return Instance().CanDisplayLog(&outputConfig, priority, severity, categories, site);
}

void Log::AddConfig(const std::shared_ptr<ILoggerOutputConfig>& config) {
    Instance().AddConfig(config);
}

void Log::RemoveConfig(const std::shared_ptr<ILoggerOutputConfig>& config) {
    Instance().RemoveConfig(config);
}

bool Log::AutogenerateCategories() {
    return Instance().AutogenerateCategories();
}

void Log::SetAutogenerateCategories(bool on) {
    Instance().SetAutogenerateCategories(on);
}

}  // namespace tessary
