/*
 * Finds or creates an engine's animal catalogue and answers lists, merges and progress from it.
 * The static queries reach the records through Required, which calls Instance and throws when no
 * catalogue can be had. Merge changes stored progress: it looks up the result, stores a new unlock
 * and then raises events. The event lists live in per-engine state, apart from the catalogue
 * object, so listeners can be added before it exists.
 */
#include "game/catalogue/AnimalDatabase.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "game/ads/ZoofoldManagerAnalytics.h"
#include "game/catalogue/CatalogueAsset.h"
#include "game/catalogue/ZoofoldManager.h"

namespace zoofold {

namespace {

struct AnimalDatabaseState {
    engine::Handle<AnimalDatabase> instance;
    bool templateFailed = false;
    std::string loadError;
    engine::CallbackList<Animal*> onAnimalUnlocked;
    engine::CallbackList<Animal*> onAnimalCrafted;
};

AnimalDatabaseState& State() {
    return engine::Engine::Get().State<AnimalDatabaseState>();
}

// Keeps catalogue order. The predicate gets a non-const Animal because Unlocked may create its
// stored flag on first use.
template <class Pred>
std::vector<Animal*> Filter(Pred pred) {
    std::vector<Animal*> out;
    for (Animal* animal : AnimalDatabase::AllAnimals())
        if (pred(*animal)) out.push_back(animal);
    return out;
}

}  // namespace

// Shares ownership of the records, so raw pointers to them stay valid; it does not add them to
// `animals`.
void AnimalDatabase::AdoptRecords(std::vector<std::shared_ptr<Animal>> records) {
    for (auto& record : records) records_.push_back(std::move(record));
}

AnimalDatabase* AnimalDatabase::Instance(bool logFailure) {
    engine::Engine& e = engine::Engine::Get();
    auto& state = State();
    // Sources are tried in order: the remembered handle, an object already in the engine, then the
    // template.
    AnimalDatabase* db = state.instance.Get();
    if (!db) {
        auto found = e.FindObjectsOfType<AnimalDatabase>(true);
        if (!found.empty()) {
            db = found.front();
        } else if (!state.templateFailed) {
            // A template that failed once fails again; trying once keeps the error log single.
            engine::GameObject* made = e.GetResources().Instantiate(e, ResourcePath);
            db = made ? made->GetComponent<AnimalDatabase>() : nullptr;
            if (!db) {
                // Later calls still search for an existing object but skip the template, so this
                // call alone decides whether the failure is logged.
                state.templateFailed = true;
                state.loadError = CatalogueAsset::LastError(e);
                if (state.loadError.empty())
                    state.loadError =
                        made ? std::string("the template \"") + ResourcePath +
                                   "\" carries no AnimalDatabase"
                             : std::string("no template is registered at \"") + ResourcePath + "\"";
                if (made) e.Destroy(made);
                if (logFailure)
                    e.Log().Error("The animal catalogue is not available: " + state.loadError);
            }
        }
        state.instance = db;
    }
    if (db) {
        engine::GameObject& owner = db->Owner();
        // Runs on each successful call, so a catalogue placed under a parent since the last one is
        // detached again.
        if (owner.Parent()) owner.SetParent(nullptr, true);
        owner.KeepAcrossLoads();
    }
    return db;
}

std::string AnimalDatabase::LoadError() {
    return State().loadError;
}

AnimalDatabase& AnimalDatabase::Required() {
    AnimalDatabase* db = Instance();
    if (!db)
        throw std::runtime_error("The animal catalogue is not available: " + State().loadError);
    return *db;
}

engine::CallbackList<Animal*>& AnimalDatabase::OnAnimalUnlocked() {
    return State().onAnimalUnlocked;
}
engine::CallbackList<Animal*>& AnimalDatabase::OnAnimalCrafted() {
    return State().onAnimalCrafted;
}

std::vector<Animal*> AnimalDatabase::AllAnimals() {
    return Required().animals;
}

std::vector<Animal*> AnimalDatabase::UnlockedAnimals() {
    return Filter([](Animal& a) { return a.Unlocked(); });
}

std::vector<Animal*> AnimalDatabase::CraftableAnimals() {
    return Filter([](Animal& a) { return a.Craftable; });
}

std::vector<Animal*> AnimalDatabase::AllBaseAnimals() {
    return Filter([](Animal& a) { return !a.Craftable; });
}

// Also leaves out base animals that are still locked, unlike AllBaseAnimals.
std::vector<Animal*> AnimalDatabase::NonCraftableAnimals() {
    return Filter([](Animal& a) { return !a.Craftable && a.Unlocked(); });
}

std::vector<Animal*> AnimalDatabase::GetFiltered(AnimalDatabaseFilter filter) {
    switch (filter) {
        case AnimalDatabaseFilter::AllAnimals:
            return AllAnimals();
        case AnimalDatabaseFilter::UnlockedAnimals:
            return UnlockedAnimals();
        case AnimalDatabaseFilter::BaseAnimals:
            return NonCraftableAnimals();
        case AnimalDatabaseFilter::CraftableAnimals:
            return CraftableAnimals();
        case AnimalDatabaseFilter::AllBaseAnimals:
            return AllBaseAnimals();
    }
    return {};
}

Animal* AnimalDatabase::Find(std::string_view name) {
    for (Animal* animal : Required().animals)
        if (animal->name == name) return animal;
    return nullptr;
}

Animal* AnimalDatabase::_findMerge(Animal* first, Animal* second) const {
    // An animal merged with itself gives itself and needs no recipe; two nulls give null. With one
    // null, ValidMerge refuses each record.
    if (first == second) return first;
    for (Animal* animal : animals)
        if (animal->ValidMerge(first, second)) return animal;
    return nullptr;
}

// With both flags false this stores nothing and raises nothing. A first merge with both true
// stores the unlock, sends animal_unlocked and animal_merged, sets ShouldAddPoint, then raises the
// unlocked and crafted events in that order; repeating it raises crafted only.
Animal* AnimalDatabase::Merge(Animal* a, Animal* b, bool DoUnlock, bool CallEvents) {
    Animal* result = Required()._findMerge(a, b);
    if (!result) return nullptr;
    if (!result->Unlocked()) {
        // Done before the events, so their listeners already see the animal as unlocked and the
        // point flag as set.
        if (DoUnlock && result->Unlock()) {
            ZoofoldManager::Analytics::TrackAnimalMerged(result->name);
            ZoofoldManager::ShouldAddPoint().SetValue(true);
        }
        if (!CallEvents) return result;
        OnAnimalUnlocked().Raise(result);
    } else if (!CallEvents) {
        return result;
    }
    OnAnimalCrafted().Raise(result);
    return result;
}

// Lists the hybrids that can result, not the partners, and includes those still locked.
std::vector<Animal*> AnimalDatabase::MergableWith(const Animal* animal) {
    std::vector<Animal*> out;
    for (Animal* hybrid : CraftableAnimals())
        if (hybrid->A == animal || hybrid->B == animal) out.push_back(hybrid);
    return out;
}

int AnimalDatabase::ProgressAmount() {
    return static_cast<int>(UnlockedAnimals().size());
}

float AnimalDatabase::ProgressPercentage() {
    const auto total = Required().animals.size();
    // Avoids 0/0 for an empty catalogue. The result is a fraction: 3 of 12 gives 0.25, not 25.
    if (total == 0) return 0.0f;
    return static_cast<float>(ProgressAmount()) / static_cast<float>(total);
}

std::string AnimalDatabase::ProgressString() {
    return std::to_string(ProgressAmount()) + "/" + std::to_string(Required().animals.size());
}

void AnimalDatabase::CheckAllCraftinRecipiesExist() {
    AnimalDatabase& db = Required();
    const auto bases = NonCraftableAnimals();
    // Starting j after i looks up each pair once and pairs no animal with itself: 4 unlocked bases
    // give 6 lookups. Locked bases are not checked.
    for (std::size_t i = 0; i < bases.size(); ++i)
        for (std::size_t j = i + 1; j < bases.size(); ++j)
            if (!db._findMerge(bases[i], bases[j]))
                db.GetEngine().Log().Warning("No Merge for (" + bases[i]->name + ") and (" +
                                             bases[j]->name + ")");
}

void AnimalDatabase::ReorderAnimalList() {
    AnimalDatabase& db = Required();
    std::vector<Animal*> source = db.animals;
    std::vector<Animal*> newOrder;
    // Each item claims itself and the hybrids it is a parent of, in their existing order. Claimed
    // records leave `source`, so a hybrid follows whichever parent comes first: order [Lion,
    // Eagle] over [Eagle, Lion, LionEagle] gives [Lion, LionEagle, Eagle].
    for (const Animal* item : db.animalListOrder) {
        std::vector<Animal*> rest;
        for (Animal* record : source) {
            if (record->A == item || record->B == item || record == item)
                newOrder.push_back(record);
            else
                rest.push_back(record);
        }
        source = std::move(rest);
    }
    // Has to run before the list is replaced, since it compares the old list with the new order.
    for (Animal* record : db.animals)
        if (std::find(newOrder.begin(), newOrder.end(), record) == newOrder.end())
            db.GetEngine().Log().Info("New List Missing " + record->name);
    db.animals = std::move(newOrder);
}

}  // namespace zoofold
