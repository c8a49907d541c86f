#include "game/content/GameSetup.h"
#include "app/zoofold/BuiltInScreen.h"
#include "app/zoofold/HouseAdsScreen.h"
#include "app/zoofold/Runner.h"
#include "crosspromo/CrossPromoModule.h"
#include "remoteconfig/RemoteConfigModule.h"

namespace zoofold {

std::string SetUpGame(engine::Engine& engine) {
    // The framework services of consent, metadata, analytics and remote configuration.
    tessary::RegisterRemoteConfigModule();
    // House ads.
    tessary::RegisterCrossPromoModule();
    RegisterBuiltInScreen(engine);
    RegisterHouseAdsScreen(engine);
    RegisterGame(engine);
    return LoadGameDataOrError(engine);
}

}  // namespace zoofold
