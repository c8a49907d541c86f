/*
 * The constructor lives here so the settings header need not include the handler header.
 */
#include "framework/services/ServicesFacadeConfigNode.h"

#include "framework/services/RemoteConfigHandler.h"

namespace tessary {

ServicesFacadeConfigNode::ServicesFacadeConfigNode()
    : remoteConfigHandlerTypeName(PluginsRemoteConfigHandler::FullName) {}

}  // namespace tessary
