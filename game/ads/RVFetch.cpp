/*
 * Polls by rescheduling itself; the owner is tested before the ad, so a vanished owner ends the
 * poll even when a video is ready.
 */
#include "game/ads/RVFetch.h"

#include "engine/core/Engine.h"
#include "game/ads/AdManager.h"
#include "game/scheduler/CInvoker.h"

namespace zoofold {

void RVFetch::StartFetch(std::function<void()> callback, std::function<void()> onNullOwner) {
    if (!owner.Exists()) {
        engine::Engine::Get().Log().Info("owner is null");
        if (onNullOwner) onNullOwner();
        return;
    }
    if (AdManager::IsRewardedAvailable(adVariant, "")) {
        if (callback) callback();
        return;
    }
    // The captured pointer keeps this poll alive between tries, so the object must already be held
    // by a shared_ptr.
    CInvoker::InvokeDelayed(
        [self = shared_from_this(), callback = std::move(callback),
         onNullOwner = std::move(onNullOwner)] { self->StartFetch(callback, onNullOwner); },
        1.0);
}

}  // namespace zoofold
