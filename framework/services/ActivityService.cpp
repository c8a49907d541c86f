/*
 * Reads the activity state key from the configuration at start-up and clears it at shutdown. Both
 * steps finish within the call, so the base's callback runs before they return.
 */
#include "framework/services/ActivityService.h"

#include "framework/config/ConfigTools.h"
#include "framework/services/Core.h"
#include "framework/services/CoreServiceInterfaces.h"
#include "framework/services/LoggerConfiguratorService.h"

namespace tessary {

ServiceDeclaration ActivityService::Declaration() {
    return ServiceDeclaration::Class<ActivityService, IActivityService>(FullName)
        .RequiredServices<>()
        .InitializeAfterServices<ILoggerConfiguratorService, IStateService, IUIService>();
}

void ActivityService::OnInitialize(InitializeCallback callback) {
    std::shared_ptr<Config> config = Core::Config();
    if (!config) config = ConfigTools::LoadConfig();
    stateKey_ = config->GetDeserializedPropertyTree<ActivityConfig>(ActivityConfig::NodeKey)
                    ->activityStateKey;
    // The key is stored first because the callback raises InitializationSucceeded, whose listeners
    // may already ask for it.
    callback(true);
}

void ActivityService::OnDeinitialize(DeinitializeCallback callback) {
    stateKey_.clear();
    callback();
}

}  // namespace tessary
