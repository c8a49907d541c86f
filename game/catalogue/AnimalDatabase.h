#pragma once
// The animal catalogue: the ordered records, the recipe lookup, collection progress and the
// unlock notifications. One instance, made from the data asset "Data/AnimalDatabase" on first
// use, lives for the rest of the process; every operation goes through it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/events/CallbackList.h"
#include "game/catalogue/Animal.h"

namespace zoofold {

enum class AnimalDatabaseFilter {
    AllAnimals = 0,
    UnlockedAnimals = 1,
    BaseAnimals = 2,
    CraftableAnimals = 3,
    AllBaseAnimals = 4
};

class AnimalDatabase : public engine::Component {
  public:
    static constexpr const char* ResourcePath = "Data/AnimalDatabase";

    // The display order everywhere.
    std::vector<Animal*> animals;
    // Read only by the authoring tool "Reorder Animal".
    std::vector<Animal*> animalListOrder;

    // Takes ownership of every record (listed or not) that `animals` and the recipes refer to.
    void AdoptRecords(std::vector<std::shared_ptr<Animal>> records);
    [[nodiscard]] const std::vector<std::shared_ptr<Animal>>& Records() const noexcept {
        return records_;
    }

    // The catalogue: the held instance, else an existing one among the loaded objects (inactive
    // included), else a new copy of the template. Null when the template cannot be made; the
    // other operations then throw. The failure is logged unless `logFailure` is false (the
    // caller reports LoadError() itself).
    [[nodiscard]] static AnimalDatabase* Instance(bool logFailure = true);
    // Why the template could not be made (empty while it could).
    [[nodiscard]] static std::string LoadError();

    // Raised with a hybrid that a committed merge unlocked, and by the level-up panel.
    [[nodiscard]] static engine::CallbackList<Animal*>& OnAnimalUnlocked();
    // Raised with the result of every committed merge.
    [[nodiscard]] static engine::CallbackList<Animal*>& OnAnimalCrafted();

    [[nodiscard]] static std::vector<Animal*> AllAnimals();
    [[nodiscard]] static std::vector<Animal*> UnlockedAnimals();
    [[nodiscard]] static std::vector<Animal*> CraftableAnimals();
    [[nodiscard]] static std::vector<Animal*> AllBaseAnimals();
    // The unlocked base animals.
    [[nodiscard]] static std::vector<Animal*> NonCraftableAnimals();
    [[nodiscard]] static std::vector<Animal*> GetFiltered(AnimalDatabaseFilter filter);
    // The first animal whose name equals `name` exactly; null for none or the empty name.
    [[nodiscard]] static Animal* Find(std::string_view name);

    // The hybrid of a and b, or null. With DoUnlock a still-locked hybrid is unlocked, reported
    // ("animal_unlocked", "animal_merged") and a point stored; with CallEvents OnAnimalUnlocked
    // (for a newly made hybrid) and OnAnimalCrafted are raised.
    static Animal* Merge(Animal* a, Animal* b, bool DoUnlock, bool CallEvents);
    // The hybrids whose recipe uses `animal`, in catalogue order.
    [[nodiscard]] static std::vector<Animal*> MergableWith(const Animal* animal);

    [[nodiscard]] static int ProgressAmount();
    [[nodiscard]] static float ProgressPercentage();
    // "{unlocked}/{total}".
    [[nodiscard]] static std::string ProgressString();

    // Authoring tool "Check All Merges": a warning for every pair of unlocked base animals that
    // has no recipe. Changes nothing.
    static void CheckAllCraftinRecipiesExist();
    // Authoring tool "Reorder Animal": regroups `animals` after `animalListOrder`, logging and
    // dropping the records that the new order leaves out.
    static void ReorderAnimalList();

    // Recipe lookup: the same record twice is its own recipe; otherwise the first record, in
    // catalogue order, whose ValidMerge(first, second) holds.
    [[nodiscard]] Animal* _findMerge(Animal* first, Animal* second) const;

  private:
    [[nodiscard]] static AnimalDatabase& Required();
    std::vector<std::shared_ptr<Animal>> records_;
};

}  // namespace zoofold
