/*
 * Keeps an animal's stored flags and reports their changes to analytics. Each flag object is
 * created on first use with a key built from the name, so the name must be final before a flag is
 * touched.
 */
#include "game/catalogue/Animal.h"

#include "game/ads/ZoofoldManagerAnalytics.h"

namespace zoofold {

DatabasedVariable<bool>& Animal::HasBeenCrafted() {
    if (!hasBeenCrafted_)
        hasBeenCrafted_ = std::make_unique<DatabasedVariable<bool>>(name + ".Unlocked", false);
    return *hasBeenCrafted_;
}

DatabasedVariable<bool>& Animal::IsLockedRV_db() {
    if (!isLockedRV_)
        isLockedRV_ = std::make_unique<DatabasedVariable<bool>>(name + ".LockedRV", false);
    return *isLockedRV_;
}

bool Animal::Unlocked() {
    return UnlockedByDefault || HasBeenCrafted().Value();
}

bool Animal::Unlock() {
    // Tests the stored flag, not Unlocked(), so an animal unlocked by default still stores and
    // reports its first unlock.
    if (HasBeenCrafted().Value()) return false;
    HasBeenCrafted().SetValue(true);
    ZoofoldManager::Analytics::TrackAnimalUnlocked(name);
    return true;
}

bool Animal::IsLockedRV() {
    return IsLockedRV_db().Value();
}

void Animal::LockRV() {
    IsLockedRV_db().SetValue(true);
}

void Animal::UnlockRV() {
    // Sent even when no lock was stored.
    ZoofoldManager::Analytics::TrackAnimalRV(name);
    IsLockedRV_db().SetValue(false);
}

bool Animal::ValidMerge(const Animal* a, const Animal* b) const {
    // Without both arguments there is no pair; this also keeps base animals (no parents) out.
    if (!a || !b) return false;
    return (Craftable && a == A && b == B) || (a == B && b == A);
}

}  // namespace zoofold
