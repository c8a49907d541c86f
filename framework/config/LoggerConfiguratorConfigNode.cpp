/*
 * Feeds the stored logger settings to the logger. ConnectToLogger hands ReadNode over as the
 * provider; ReadNode loads the application configuration, takes the node from it and subscribes to
 * its external updates. Both share one LoggerNodeState, whose busy flag makes a ConnectToLogger
 * call during that work return at once.
 */
#include "framework/config/LoggerConfiguratorConfigNode.h"

#include <memory>

#include "framework/config/ConfigTools.h"
#include "framework/config/EngineState.h"
#include "framework/logging/LoggerConfiguratorOutputLoader.h"

namespace tessary {

namespace {

struct LoggerNodeState {
    std::shared_ptr<LoggerConfiguratorConfigNode> node;  // kept alive for the logger
    engine::CallbackToken updated;
    bool busy = false;  // inside the provider or connecting: no nested reconnect
};

std::optional<LoggerConfig> ReadNode() {
    LoggerNodeState& state = EngineState<LoggerNodeState>();
    // Already true inside ConnectToLogger; putting the old value back keeps the guard up until the
    // connection is finished.
    const bool wasBusy = state.busy;
    state.busy = true;
    // The token belongs to the old node, so it is removed before that node is released.
    if (state.node) state.node->UpdatedExternally.Remove(state.updated);
    state.node.reset();
    std::shared_ptr<Config> config;
    try {
        config = ConfigTools::LoadConfig();
    } catch (const ConfigCorruptedError&) {
        config = ConfigTools::LoadConfig();  // the empty configuration now cached
    }
    state.node = config->GetConfigNode<LoggerConfiguratorConfigNode>();
    state.busy = wasBusy;
    if (!state.node) return std::nullopt;
    state.updated = state.node->UpdatedExternally.Add([] {
        const LoggerNodeState& current = EngineState<LoggerNodeState>();
        if (current.node)
            LoggerConfiguratorOutputLoader::ConfigUpdated(current.node->ToLoggerConfig());
    });
    return state.node->ToLoggerConfig();
}

}  // namespace

void LoggerConfiguratorConfigNode::ConnectToLogger() {
    LoggerNodeState& state = EngineState<LoggerNodeState>();
    if (state.busy) return;
    state.busy = true;
    LoggerConfiguratorOutputLoader::SetProvider(&ReadNode);
    state.busy = false;
}

}  // namespace tessary
