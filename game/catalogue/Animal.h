#pragma once
// One authored animal record: a base animal, or a hybrid with a recipe of two parents. Its name
// is its identity: the key of its stored unlock and video-lock flags and the value sent in
// analytics. Records are owned by the catalogue and live as long as it does.
#include <memory>
#include <string>

#include "game/storage/DatabasedVariable.h"

namespace zoofold {

enum class ParticleType { Water = 0, Wind = 1, None = 2 };

// Placement and scene effect of an animal in a viewer.
struct AnimalWorldSettings {
    std::string DefaultAnimation = "Idle_A";     // clip played when a viewer shows the animal
    float HeightAboveGround = 0.0f;              // world units above the viewer's anchor point
    ParticleType particle = ParticleType::None;  // ambient effect while the animal is shown

    friend bool operator==(const AnimalWorldSettings&, const AnimalWorldSettings&) = default;
};

// Names of an animal's animation clips.
struct AnimalAnimations {
    bool IsFlyingType = false;  // the run button reads "Fly"
    std::string IdleAnimation = "Idle_A";
    std::string RunorFlyAnimation = "Run";
    std::string SitAnimation = "Sit";
    std::string SpinAnimation = "Spin";
    std::string BounceAnimation = "Bounce";
    std::string RollAnimation = "Roll";

    friend bool operator==(const AnimalAnimations&, const AnimalAnimations&) = default;
};

class Animal {
  public:
    Animal() = default;
    explicit Animal(std::string recordName) : name(std::move(recordName)) {}
    Animal(const Animal&) = delete;
    Animal& operator=(const Animal&) = delete;

    std::string name;   // the record name, unique within the catalogue
    std::string Model;  // id of the model template that viewers instantiate
    std::string Icon;   // id of the picture on buttons and in the merge menu
    bool UnlockedByDefault = false;
    bool Craftable = false;  // a hybrid that a recipe produces
    Animal* A = nullptr;     // first parent of the recipe
    Animal* B = nullptr;     // second parent of the recipe
    AnimalWorldSettings worldSettings;
    AnimalAnimations animation;

    // Stored unlock flag: name + ".Unlocked", default false; made on first access.
    [[nodiscard]] DatabasedVariable<bool>& HasBeenCrafted();
    // Stored rewarded-video lock: name + ".LockedRV", default false; made on first access. Only
    // LockRV sets it.
    [[nodiscard]] DatabasedVariable<bool>& IsLockedRV_db();

    // UnlockedByDefault or the stored unlock flag.
    [[nodiscard]] bool Unlocked();
    // Stores the unlock and sends "animal_unlocked"; false (doing nothing) when already stored.
    bool Unlock();
    [[nodiscard]] bool IsLockedRV();
    void LockRV();
    // Sends "animal_rv", then clears the stored video lock.
    void UnlockRV();
    // (Craftable and a is A and b is B), or (a is B and b is A) whatever Craftable says.
    [[nodiscard]] bool ValidMerge(const Animal* a, const Animal* b) const;

  private:
    std::unique_ptr<DatabasedVariable<bool>> hasBeenCrafted_;
    std::unique_ptr<DatabasedVariable<bool>> isLockedRV_;
};

}  // namespace zoofold
