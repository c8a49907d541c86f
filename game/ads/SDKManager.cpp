/*
 * Starts Ravelin when the component is created and then makes it the ad backend, unless a custom
 * one is already set; the review switch sits in per-engine state, so it outlives the component.
 */
#include "game/ads/SDKManager.h"

#include <memory>

#include "engine/core/Engine.h"
#include "game/ads/RavelinAdsBackend.h"
#include "game/ads/ZoofoldManagerAds.h"
#include "sdk/Ravelin.h"

namespace zoofold {

namespace {
struct SDKManagerState {
    bool reviewMode = false;
};
}  // namespace

bool& SDKManager::reviewMode() {
    return engine::Engine::Get().State<SDKManagerState>().reviewMode;
}

void SDKManager::OnCreate() {
    ravelin::Ravelin::StartRavelin();
    // A backend a test put in place stays.
    if (ZoofoldManager::Ads::UsesDefaultBackend())
        ZoofoldManager::Ads::SetBackend(std::make_shared<RavelinAdsBackend>());
}

}  // namespace zoofold
