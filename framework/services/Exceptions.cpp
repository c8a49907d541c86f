/*
 * Holds the raise-or-report flag and keeps it in step with its settings. Both initializers drop
 * the previous watch, read the flag once and subscribe to later changes of a tree or a
 * configuration. Throw consults the flag through ThrowExceptions and, when it is off, hands the
 * error to ReportNotThrown.
 */
#include "framework/services/Exceptions.h"

#include <string>

#include "engine/core/Engine.h"
#include "framework/config/Config.h"
#include "framework/config/EngineState.h"
#include "framework/config/PropertyTree.h"
#include "framework/services/DiagnosticsConfig.h"

namespace tessary {

namespace {

struct ExceptionsState {
    ExceptionsState() = default;
    ~ExceptionsState() { StopWatching(); }
    ExceptionsState(const ExceptionsState&) = delete;
    ExceptionsState& operator=(const ExceptionsState&) = delete;

    // Both sources share one token, so it is removed from whichever is set before being cleared. A
    // configuration that is already gone has nothing left to unsubscribe from.
    void StopWatching() {
        if (watched) watched->Changed.Remove(watch);
        if (const auto config = watchedConfig.lock()) config->Updated.Remove(watch);
        watched.reset();
        watchedConfig.reset();
        watch = {};
    }

    bool throwExceptions = false;
    // One of the two: a sub-tree given as it is, or a configuration whose sub-tree is looked up
    // after each update.
    std::shared_ptr<PropertyTree> watched;
    // Weak, so watching does not prolong the configuration's life; users must lock it and cope
    // with null.
    std::weak_ptr<Config> watchedConfig;
    engine::CallbackToken watch;
    engine::CallbackList<const std::exception&> wouldThrow;
};

ExceptionsState& State() {
    return EngineState<ExceptionsState>();
}

// A missing tree or property counts as "true", while text that is present must spell it: "TRUE"
// becomes "true" and turns the flag on, "1" or an empty value turns it off.
bool ReadFlag(const PropertyTree* tree) {
    std::string text = "true";
    if (tree)
        if (const Property* property = tree->FindProperty(Exceptions::PropertyName))
            text = property->value;
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text == "true";
}

// The configuration's "diagnostics" object, null when it has none (or holds another value).
const PropertyTree* DiagnosticsOf(const Config& config) {
    return config.Tree().FindSubTree(DiagnosticsConfig::NodeKey);
}

}  // namespace

void Exceptions::Initialize(std::shared_ptr<PropertyTree> diagnosticsConfig) {
    ExceptionsState& state = State();
    // Unsubscribing first keeps a handler of the previous source from overwriting the flag.
    state.StopWatching();
    state.throwExceptions = ReadFlag(diagnosticsConfig.get());
    if (!diagnosticsConfig) return;
    state.watched = std::move(diagnosticsConfig);
    state.watch = state.watched->Changed.Add([] {
        ExceptionsState& current = State();
        current.throwExceptions = ReadFlag(current.watched.get());
    });
}

void Exceptions::InitializeFrom(const std::shared_ptr<Config>& configuration) {
    ExceptionsState& state = State();
    state.StopWatching();
    state.throwExceptions = ReadFlag(configuration ? DiagnosticsOf(*configuration) : nullptr);
    if (!configuration) return;
    state.watchedConfig = configuration;
    // The sub-tree is looked up anew on each update because a pointer kept from an earlier read
    // could refer to a replaced one.
    state.watch = configuration->Updated.Add([] {
        ExceptionsState& current = State();
        if (const auto config = current.watchedConfig.lock())
            current.throwExceptions = ReadFlag(DiagnosticsOf(*config));
    });
}

void Exceptions::Deinitialize() {
    State().StopWatching();
}

bool Exceptions::ThrowExceptions() {
    return State().throwExceptions;
}

engine::CallbackList<const std::exception&>& Exceptions::WouldThrow() {
    return State().wouldThrow;
}

// Handlers hear of the error before it is logged. With no current engine the log line is dropped,
// but the handlers have still been told.
void Exceptions::ReportNotThrown(const std::exception& exception) {
    State().wouldThrow.Raise(exception);
    std::string text(NotThrownPrefix);
    text += exception.what();
    if (engine::Engine* running = engine::Engine::Current()) running->Log().Error(text);
}

}  // namespace tessary
