#include "game/ads/SDKManager.h"

#include "engine/core/Engine.h"

namespace zoofold {

namespace {
struct SDKManagerState {
    bool reviewMode = false;
};
}  // namespace

bool& SDKManager::reviewMode() {
    return engine::Engine::Get().State<SDKManagerState>().reviewMode;
}

}  // namespace zoofold
