/*
 * Connects application events to the stored time. OnCreate must come first, since the event
 * methods use offlineEarnings_ without checking it.
 */
#include "game/offline/SimpleOfflineEarningsManager.h"

#include "engine/core/Handle.h"
#include "game/scheduler/CInvoker.h"

namespace zoofold {

void SimpleOfflineEarningsManager::OnCreate() {
    // The limits are copied here, so later changes to this component's own fields have no effect;
    // the object's name becomes part of the storage key.
    offlineEarnings_.emplace(GetEngine(), Name(), minOfflineTime, maxOfflineTime);
    // The handler is read when called, so one set after creation still takes effect.
    offlineEarnings_->onOfflineEarnings = [this](double hours) {
        if (onOfflineEarnings) onOfflineEarnings(hours);
    };
}

void SimpleOfflineEarningsManager::OnStart() {
    CInvoker::InvokeDelayed(
        [self = engine::Handle<SimpleOfflineEarningsManager>(this)] {
            if (auto* manager = self.Get()) manager->completedFirstLaunch_ = true;
        },
        1.0);
}

void SimpleOfflineEarningsManager::OnApplicationPause(bool paused) {
    if (paused)
        offlineEarnings_->SaveOfflineTime();
    else
        offlineEarnings_->CheckOfflineTime();
}

void SimpleOfflineEarningsManager::OnApplicationFocus(bool focused) {
    // Until the delayed call in OnStart sets the flag, focus events neither store nor check the
    // time; pause and quit are not held back.
    if (!completedFirstLaunch_) return;
    if (focused)
        offlineEarnings_->CheckOfflineTime();
    else
        offlineEarnings_->SaveOfflineTime();
}

void SimpleOfflineEarningsManager::OnApplicationQuit() {
    offlineEarnings_->SaveOfflineTime();
}

}  // namespace zoofold
