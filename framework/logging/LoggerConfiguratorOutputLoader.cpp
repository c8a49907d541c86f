/*
 * Keeps one output configuration object and announces its changes. The constructor registers the
 * loader in the shared log state, where the static entry points find it through Active. New values
 * are written into the existing object, because the logger recognises configurations by identity.
 */
#include "framework/logging/LoggerConfiguratorOutputLoader.h"

#include "framework/logging/Log.h"
#include "framework/logging/LogState.h"

namespace tessary {

LoggerConfiguratorOutputLoader::LoggerConfiguratorOutputLoader() {
    CurrentLogState().activeConfiguratorLoader = this;
}

LoggerConfiguratorOutputLoader::~LoggerConfiguratorOutputLoader() {
    // A loader constructed later may have taken the slot; its registration must survive this
    // destructor.
    if (LogState* state = FindLogState(); state && state->activeConfiguratorLoader == this)
        state->activeConfiguratorLoader = nullptr;
}

bool LoggerConfiguratorOutputLoader::AutogenerateCategories() const {
    return current_ ? current_->Current().autogenerateCategories : false;
}

ILoggerOutputConfigLoader::ConfigPtr LoggerConfiguratorOutputLoader::Load() {
    if (CurrentBuildKind() == BuildKind::Editor) return nullptr;
    const LogState* state = FindLogState();
    if (!state || !state->loggerConfigProvider) return nullptr;
    auto config = state->loggerConfigProvider();
    // A provider without a configuration drops the held object, so a later load creates one with a
    // new identity.
    if (!config) {
        current_.reset();
        return nullptr;
    }
    if (current_)
        current_->Assign(std::move(*config));
    else
        current_ = std::make_shared<LoggerConfigOutput>(std::move(*config));
    return current_;
}

void LoggerConfiguratorOutputLoader::SetProvider(Provider provider) {
    CurrentLogState().loggerConfigProvider = std::move(provider);
    LoggerConfiguratorOutputLoader* loader = Active();
    if (!loader) return;
    // This reference keeps the previous object alive for the event even if Load resets current_.
    // After an in-place update, old and loaded are the same pointer.
    const ConfigPtr old = loader->current_;
    const ConfigPtr loaded = loader->Load();
    if (loaded || old) loader->LoggerOutputConfigChangedFrom.Raise(loaded, old);
}

void LoggerConfiguratorOutputLoader::ConfigUpdated(const LoggerConfig& config) {
    LoggerConfiguratorOutputLoader* loader = Active();
    if (!loader || CurrentBuildKind() == BuildKind::Editor) return;
    if (!loader->current_) {
        loader->current_ = std::make_shared<LoggerConfigOutput>(config);
        const ConfigPtr added = loader->current_;
        loader->LoggerOutputConfigChangedFrom.Raise(added, nullptr);
        return;
    }
    // Listeners receive the same object as new and old, already carrying the new values; the
    // previous ones are gone.
    loader->current_->Assign(config);
    const ConfigPtr same = loader->current_;
    loader->LoggerOutputConfigChangedFrom.Raise(same, same);
}

LoggerConfiguratorOutputLoader* LoggerConfiguratorOutputLoader::Active() {
    LogState* state = FindLogState();
    // Until a logger exists this yields null, so SetProvider just stores the provider and
    // ConfigUpdated does nothing.
    return state && state->logger ? state->activeConfiguratorLoader : nullptr;
}

}  // namespace tessary
