/*
 * Checks the animal catalogue: which pairs make which hybrid, what a committed merge stores and
 * reports, and how unlocks, video locks, filters, progress and reordering behave. Most tests run
 * on a small made-up catalogue installed in SetUp, where the order of the records is part of the
 * expected results; one suite reads the shipped data instead. Animals are looked up by name, acted
 * on, and the effects read back from the stored preferences, the sent events and a journal of
 * notifications. Stored flags outlive a Restart, and tests that swap the catalogue call Restart
 * before they look animals up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/catalogue/AnimalDatabase.h"
#include "game/catalogue/ZoofoldManager.h"
#include "tests/game/GameFixture.h"

using game_test::Base;
using game_test::GameFixture;
using game_test::Hybrid;
using zoofold::Animal;
using zoofold::AnimalDatabase;
using zoofold::AnimalDatabaseFilter;

namespace {

std::vector<std::string> Names(const std::vector<Animal*>& animals) {
    std::vector<std::string> out;
    for (const Animal* a : animals) out.push_back(a ? a->name : "<none>");
    return out;
}

// Lion, Eagle and Zebra are unlocked from the start, Frog is not. Ligle is Lion + Eagle; Lebra has
// the parents Lion and Zebra but is not craftable; two craftable records share Eagle + Zebra.
class AnimalDatabaseTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The second argument is the order ReorderAnimalList works from: Eagle's group, then
        // Lion's. Record order matters as well: Zeagle must stand before Zeagle2 for the lookup of
        // their shared parents to return it.
        UseCatalogue(game_test::CatalogueJson(
            {Base("Lion"), Base("Eagle"), Base("Zebra"), Base("Frog", false),
             Hybrid("Ligle", "Lion", "Eagle"), Hybrid("Lebra", "Lion", "Zebra", false),
             Hybrid("Zeagle", "Eagle", "Zebra"), Hybrid("Zeagle2", "Eagle", "Zebra")},
            {"Eagle", "Lion"}));
    }

    // Analytics log lines and catalogue notifications, in the order they happened.
    std::vector<std::string> journal;
    // Puts analytics lines and both notifications into one list, so tests can check the order
    // between them. The unlock entry also reads the stored point flag while the handler runs,
    // which shows whether the point was saved before listeners were told.
    void RecordNotifications() {
        AnimalDatabase::OnAnimalUnlocked().Add([this](Animal* a) {
            journal.push_back("OnAnimalUnlocked " + a->name +
                              " CachedPoint=" + Stored("DATABASED_VARIABLE.CachedPoint"));
        });
        AnimalDatabase::OnAnimalCrafted().Add(
            [this](Animal* a) { journal.push_back("OnAnimalCrafted " + a->name); });
        // rfind with position 0 matches only at the start of the message, so other log lines stay
        // out of the journal.
        E().Log().SetSink([this](const engine::LogEntry& e) {
            if (e.message.rfind("analytics:", 0) == 0) journal.push_back(e.message);
        });
    }
};

// A craftable hybrid is found with its parents in either order, a non-craftable one only with them
// reversed: Zebra + Lion gives Lebra, Lion + Zebra gives nothing. An animal merged with itself
// returns itself, and a null partner gives null. With both flags false Merge is a preview, so the
// whole loop must leave the preferences empty.
TEST_F(AnimalDatabaseTest, RecipeLookupRules) {
    struct Case {
        const char* first;
        const char* second;
        const char* expected;  // nullptr: no recipe
    };
    const std::vector<Case> cases = {
        {"Lion", "Eagle", "Ligle"},
        {"Eagle", "Lion", "Ligle"},  // either order
        {"Lion", "Zebra", nullptr},
        {"Zebra", "Lion", "Lebra"},  // not craftable: reversed only
        {"Eagle", "Zebra", "Zeagle"},
        {"Zebra", "Eagle", "Zeagle"},  // the earlier record wins
        {"Lion", "Lion", "Lion"},
        {"Ligle", "Ligle", "Ligle"},  // the same record is its own recipe
        {"Lion", "Frog", nullptr},
        {"Ligle", "Lion", nullptr},
    };
    for (const auto& c : cases) {
        Animal* result = AnimalDatabase::Merge(Find(c.first), Find(c.second), false, false);
        EXPECT_EQ(result, c.expected ? Find(c.expected) : nullptr) << c.first << " + " << c.second;
    }
    EXPECT_EQ(AnimalDatabase::Merge(Find("Lion"), nullptr, false, false), nullptr);
    EXPECT_EQ(E().Prefs().Entries().size(), 0u) << "a preview stores nothing";
    EXPECT_TRUE(SentEvents().empty());
}

// A first merge reports the unlock and the merge, stores the point, and only then notifies:
// unlocked before crafted. Listeners can therefore rely on the stored state.
TEST_F(AnimalDatabaseTest, CommittedMergeReportsStoresAndNotifiesInOrder) {
    RecordNotifications();
    Animal* ligle = AnimalDatabase::Merge(Find("Lion"), Find("Eagle"), true, true);
    ASSERT_EQ(ligle, Find("Ligle"));
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "analytics: animal_unlocked {animal: ligle}",
                           "analytics: animal_merged {animal: ligle}",
                           "OnAnimalUnlocked Ligle CachedPoint=True",
                           "OnAnimalCrafted Ligle",
                       }));
    EXPECT_EQ(Stored("DATABASED_VARIABLE.Ligle.Unlocked"), "True");
    EXPECT_TRUE(ligle->Unlocked());

    // The same merge again: the hybrid is already unlocked, so no report and no point.
    zoofold::ZoofoldManager::ShouldAddPoint().SetValue(false);
    journal.clear();
    EXPECT_EQ(AnimalDatabase::Merge(Find("Eagle"), Find("Lion"), true, true), ligle);
    EXPECT_EQ(journal, (std::vector<std::string>{"OnAnimalCrafted Ligle"}));
    // The flag was set back to false before the repeated merge, so finding False here proves that
    // no second point was granted.
    EXPECT_EQ(Stored("DATABASED_VARIABLE.CachedPoint"), "False");
}

// Two ways to get silence: a preview that finds Ligle, and a committed merge of a pair with no
// recipe in this order. The point key must be absent altogether, not merely stored as False.
TEST_F(AnimalDatabaseTest, PreviewChangesNothingAndMissingRecipeRaisesNothing) {
    RecordNotifications();
    EXPECT_EQ(AnimalDatabase::Merge(Find("Lion"), Find("Eagle"), false, false), Find("Ligle"));
    EXPECT_EQ(AnimalDatabase::Merge(Find("Lion"), Find("Zebra"), true, true), nullptr);
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(Find("Ligle")->Unlocked());
    EXPECT_FALSE(E().Prefs().HasKey("DATABASED_VARIABLE.CachedPoint"));
}

// Merge goes by Unlocked(), which includes animals unlocked by default. Crafting such a hybrid is
// therefore announced but is not a new unlock, so it brings no report and no point.
TEST_F(AnimalDatabaseTest, HybridUnlockedByDefaultGrantsNoPoint) {
    UseCatalogue(game_test::CatalogueJson(
        {Base("Lion"), Base("Eagle"), {"Ligle", "Lion", "Eagle", true, true}}));
    Restart();
    RecordNotifications();
    Animal* ligle = Find("Ligle");
    EXPECT_TRUE(ligle->Unlocked()) << "unlocked by default, nothing stored";
    EXPECT_EQ(AnimalDatabase::Merge(Find("Lion"), Find("Eagle"), true, true), ligle);
    EXPECT_EQ(journal, (std::vector<std::string>{"OnAnimalCrafted Ligle"}));
    EXPECT_FALSE(E().Prefs().HasKey("DATABASED_VARIABLE.CachedPoint"));
}

// Unlock returns whether it changed the stored flag, not whether the animal was usable. Lion
// starts unlocked with nothing stored, so the first call returns true, stores the flag and sends
// the event; the second returns false and sends nothing.
TEST_F(AnimalDatabaseTest, UnlockLooksAtTheStoredFlagOnly) {
    Animal* lion = Find("Lion");
    ASSERT_TRUE(lion->Unlocked());
    EXPECT_TRUE(lion->Unlock()) << "unlocked by default, but never stored";
    EXPECT_FALSE(lion->Unlock());
    EXPECT_EQ(SentEvents(), (std::vector<std::string>{"animal_unlocked animal=lion"}));
    EXPECT_EQ(Stored("DATABASED_VARIABLE.Lion.Unlocked"), "True");
}

TEST_F(AnimalDatabaseTest, VideoLockIsStoredAndLiftingItIsReported) {
    Animal* frog = Find("Frog");
    EXPECT_FALSE(frog->IsLockedRV());
    frog->LockRV();
    EXPECT_TRUE(frog->IsLockedRV());
    EXPECT_EQ(Stored("DATABASED_VARIABLE.Frog.LockedRV"), "True");
    // Setting the lock is silent; only lifting it sends an event.
    EXPECT_TRUE(SentEvents().empty());
    frog->UnlockRV();
    EXPECT_FALSE(frog->IsLockedRV());
    EXPECT_EQ(SentEvents(), (std::vector<std::string>{"animal_rv animal=frog"}));
}

// The shipped catalogue, as the game reads it.
using ShippedCatalogueTest = GameFixture;

TEST_F(ShippedCatalogueTest, NoAnimalStartsVideoLockedOnlyLockRVLocksOne) {
    for (Animal* animal : AnimalDatabase::AllAnimals())
        EXPECT_FALSE(animal->IsLockedRV()) << animal->name;
    Animal* liger = Find("Liger");
    liger->LockRV();
    Restart();
    // Looked up again because Restart came in between; the lock must come from the preferences,
    // not from the animal object used before.
    EXPECT_TRUE(Find("Liger")->IsLockedRV()) << "the lock is stored";
    EXPECT_FALSE(Find("Ligle")->IsLockedRV());
}

// Base here means not craftable, so Lebra is listed among all base animals although it has
// parents. BaseAnimals also requires the animal to be unlocked, which leaves out Frog and Lebra. A
// value outside the enumeration gives an empty list.
TEST_F(AnimalDatabaseTest, FiltersKeepCatalogueOrder) {
    Find("Ligle")->Unlock();
    struct Case {
        AnimalDatabaseFilter filter;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {AnimalDatabaseFilter::AllAnimals,
         {"Lion", "Eagle", "Zebra", "Frog", "Ligle", "Lebra", "Zeagle", "Zeagle2"}},
        {AnimalDatabaseFilter::UnlockedAnimals, {"Lion", "Eagle", "Zebra", "Ligle"}},
        {AnimalDatabaseFilter::BaseAnimals, {"Lion", "Eagle", "Zebra"}},
        {AnimalDatabaseFilter::CraftableAnimals, {"Ligle", "Zeagle", "Zeagle2"}},
        {AnimalDatabaseFilter::AllBaseAnimals, {"Lion", "Eagle", "Zebra", "Frog", "Lebra"}},
        {static_cast<AnimalDatabaseFilter>(9), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(AnimalDatabase::GetFiltered(c.filter)), c.expected)
            << static_cast<int>(c.filter);
    // Eagle may be either parent, second for Ligle and first for Zeagle, and hybrids that are
    // still locked are listed too.
    EXPECT_EQ(Names(AnimalDatabase::MergableWith(Find("Eagle"))),
              (std::vector<std::string>{"Ligle", "Zeagle", "Zeagle2"}));
    EXPECT_EQ(Names(AnimalDatabase::MergableWith(Find("Frog"))), std::vector<std::string>{});
}

TEST_F(AnimalDatabaseTest, FindMatchesNamesExactly) {
    EXPECT_EQ(AnimalDatabase::Find("Lion")->name, "Lion");
    EXPECT_EQ(AnimalDatabase::Find("lion"), nullptr);
    EXPECT_EQ(AnimalDatabase::Find(""), nullptr);
    EXPECT_EQ(AnimalDatabase::Find("Lion "), nullptr);
}

TEST_F(AnimalDatabaseTest, ProgressCountsUnlockedAnimalsOfTheWholeCatalogue) {
    std::vector<game_test::RecordSpec> records;
    for (int i = 0; i < 40; ++i) records.push_back(Base("Animal" + std::to_string(i), i < 3));
    UseCatalogue(game_test::CatalogueJson(records));
    Restart();
    EXPECT_EQ(AnimalDatabase::ProgressAmount(), 3);
    EXPECT_EQ(AnimalDatabase::ProgressString(), "3/40");
    // The result is a fraction, not a number out of 100: 3 / 40 = 0.075.
    EXPECT_FLOAT_EQ(AnimalDatabase::ProgressPercentage(), 0.075f);
}

// Pairs are tried once each, in catalogue order. Of Lion, Eagle and Zebra only Lion + Zebra lacks
// a recipe, since Lebra answers to the reversed order alone. Unlocking Frog adds three more pairs
// without one, making four warnings.
TEST_F(AnimalDatabaseTest, CheckAllMergesWarnsForEachUnlockedBasePairWithoutRecipe) {
    AnimalDatabase::CheckAllCraftinRecipiesExist();
    EXPECT_EQ(Log().Count(engine::LogLevel::Warning), 1u);
    EXPECT_TRUE(LogHas(engine::LogLevel::Warning, "No Merge for (Lion) and (Zebra)"));
    Find("Frog")->Unlock();
    // Without this the warning of the first run would be collected again below.
    Log().Clear();
    AnimalDatabase::CheckAllCraftinRecipiesExist();
    std::vector<std::string> warnings;
    for (const auto& e : Log().Entries())
        if (e.level == engine::LogLevel::Warning) warnings.push_back(e.message);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "No Merge for (Lion) and (Zebra)", "No Merge for (Lion) and (Frog)",
                            "No Merge for (Eagle) and (Frog)", "No Merge for (Zebra) and (Frog)"}));
    EXPECT_EQ(Names(AnimalDatabase::AllAnimals()).size(), 8u) << "changes nothing";
}

// Each listed animal is followed by its hybrids, and a hybrid goes to the first group that claims
// it: Ligle has both parents in the list but appears once, under Eagle. Zebra and Frog are neither
// listed nor the hybrid of a listed animal, so they drop out and are logged.
TEST_F(AnimalDatabaseTest, ReorderGroupsAfterTheListOrderAndDropsTheRest) {
    AnimalDatabase::ReorderAnimalList();
    EXPECT_EQ(Names(AnimalDatabase::AllAnimals()),
              (std::vector<std::string>{"Eagle", "Ligle", "Zeagle", "Zeagle2", "Lion", "Lebra"}));
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "New List Missing Zebra"));
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "New List Missing Frog"));
    EXPECT_EQ(AnimalDatabase::Find("Zebra"), nullptr) << "dropped from the list";
    ASSERT_NE(Find("Lebra")->B, nullptr);
    EXPECT_EQ(Find("Lebra")->B->name, "Zebra") << "the record itself lives on";
}

TEST_F(AnimalDatabaseTest, InstanceIsMadeOnceAndKeptAcrossScreenLoads) {
    E().RegisterScreen("Main", [](engine::Engine& e) { e.CreateObject("MainRoot"); });
    AnimalDatabase* db = AnimalDatabase::Instance();
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->Owner().KeptAcrossLoads());
    E().LoadScreen("Main");
    Frames(1);
    EXPECT_EQ(AnimalDatabase::Instance(), db);
    // Counting inactive objects too shows that the screen load did not leave a second catalogue
    // behind.
    EXPECT_EQ(E().FindObjectsOfType<AnimalDatabase>(true).size(), 1u);
}

// A catalogue already present, even on an inactive child object, must be taken over instead of a
// second one being made. It is moved out from under its parent and marked to survive screen loads.
TEST_F(AnimalDatabaseTest, AnExistingCatalogueIsAdoptedDetachedAndKept) {
    auto& parent = E().CreateObject("Holder");
    auto& child = E().CreateObject("Catalogue", &parent);
    child.SetActive(false);
    auto& db = child.AddComponent<AnimalDatabase>();
    EXPECT_EQ(AnimalDatabase::Instance(), &db) << "found among inactive objects";
    EXPECT_EQ(child.Parent(), nullptr);
    EXPECT_TRUE(child.KeptAcrossLoads());
}

}  // namespace
