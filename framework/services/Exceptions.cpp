#include "framework/services/Exceptions.h"

#include <string>

#include "engine/core/Engine.h"
#include "framework/config/EngineState.h"
#include "framework/config/PropertyTree.h"

namespace tessary {

namespace {

struct ExceptionsState {
    ExceptionsState() = default;
    ~ExceptionsState() {
        if (watched) watched->Changed.Remove(watch);
    }
    ExceptionsState(const ExceptionsState&) = delete;
    ExceptionsState& operator=(const ExceptionsState&) = delete;

    bool throwExceptions = false;
    std::shared_ptr<PropertyTree> watched;
    engine::CallbackToken watch;
    engine::CallbackList<const std::exception&> wouldThrow;
};

ExceptionsState& State() {
    return EngineState<ExceptionsState>();
}

bool ReadFlag(const PropertyTree* tree) {
    std::string text = "true";
    if (tree)
        if (const Property* property = tree->FindProperty(Exceptions::PropertyName))
            text = property->value;
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text == "true";
}

}  // namespace

void Exceptions::Initialize(std::shared_ptr<PropertyTree> diagnosticsConfig) {
    ExceptionsState& state = State();
    if (state.watched) state.watched->Changed.Remove(state.watch);
    state.watched.reset();
    state.watch = {};
    state.throwExceptions = ReadFlag(diagnosticsConfig.get());
    if (!diagnosticsConfig) return;
    state.watched = std::move(diagnosticsConfig);
    state.watch = state.watched->Changed.Add([] {
        ExceptionsState& current = State();
        current.throwExceptions = ReadFlag(current.watched.get());
    });
}

void Exceptions::Deinitialize() {
    ExceptionsState& state = State();
    if (state.watched) state.watched->Changed.Remove(state.watch);
    state.watched.reset();
    state.watch = {};
}

bool Exceptions::ThrowExceptions() {
    return State().throwExceptions;
}

engine::CallbackList<const std::exception&>& Exceptions::WouldThrow() {
    return State().wouldThrow;
}

void Exceptions::ReportNotThrown(const std::exception& exception) {
    State().wouldThrow.Raise(exception);
    std::string text(NotThrownPrefix);
    text += exception.what();
    if (engine::Engine* running = engine::Engine::Current()) running->Log().Error(text);
}

}  // namespace tessary
