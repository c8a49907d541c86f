/*
 * Runs the catalogue and storage tools on an engine and turns their results into text and an exit
 * status. The database functions report through the engine's log, so a tool notes the log's
 * length, calls the function and then reads only the entries added after that point. The three
 * catalogue tools load the catalogue first and stop if that fails. The short overloads supply the
 * standard streams.
 */
#include "app/zoofold/GameTools.h"

#include <iostream>
#include <string>
#include <vector>

#include "game/catalogue/AnimalDatabase.h"
#include "game/catalogue/CatalogueAsset.h"
#include "game/storage/Database.h"

namespace zoofold {

namespace {

constexpr int kOk = 0;
constexpr int kFound = 1;
constexpr int kBadAsset = 2;

// Loading reports success as an empty string; other text goes to `err`, and the caller returns
// kBadAsset.
bool CatalogueReady(engine::Engine& engine, std::ostream& err) {
    const std::string error = LoadCatalogueOrError(engine);
    if (error.empty()) return true;
    err << "zoofold: " << error << "\n";
    return false;
}

// The log entries written since `before` entries were kept.
std::vector<engine::LogEntry> EntriesSince(engine::Engine& engine, std::size_t before) {
    auto all = engine.Log().Entries();
    // Covers the case of no new entries and keeps the start iterator in range. With 10 entries
    // before and 13 now, entries 10 to 12 are returned.
    if (before >= all.size()) return {};
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
}

}  // namespace

int PrintCatalogue(engine::Engine& engine) {
    return PrintCatalogue(engine, std::cout, std::cerr);
}

int PrintCatalogue(engine::Engine& engine, std::ostream& out, std::ostream& err) {
    if (!CatalogueReady(engine, err)) return kBadAsset;
    for (const Animal* animal : AnimalDatabase::AllAnimals()) {
        const bool hybrid = animal->Craftable;
        // Parents are printed only for craftable animals, and a null parent becomes an empty
        // field, so a row keeps its five columns.
        out << animal->name << '\t' << (hybrid ? "hybrid" : "base") << '\t'
            << (hybrid && animal->A ? animal->A->name : "") << '\t'
            << (hybrid && animal->B ? animal->B->name : "") << '\t'
            << (animal->UnlockedByDefault ? "true" : "false") << '\n';
    }
    return kOk;
}

int CheckMerges(engine::Engine& engine) {
    return CheckMerges(engine, std::cout, std::cerr);
}

int CheckMerges(engine::Engine& engine, std::ostream& out, std::ostream& err) {
    if (!CatalogueReady(engine, err)) return kBadAsset;
    // Taken after the catalogue has loaded, so warnings from loading are not counted as missing
    // recipes.
    const std::size_t before = engine.Log().Entries().size();
    AnimalDatabase::CheckAllCraftinRecipiesExist();
    int warnings = 0;
    for (const auto& entry : EntriesSince(engine, before))
        if (entry.level == engine::LogLevel::Warning) {
            out << entry.message << '\n';
            ++warnings;
        }
    return warnings == 0 ? kOk : kFound;
}

int ReorderAnimals(engine::Engine& engine, bool write) {
    return ReorderAnimals(engine, write, std::cout, std::cerr);
}

int ReorderAnimals(engine::Engine& engine, bool write, std::ostream& out, std::ostream& err) {
    if (!CatalogueReady(engine, err)) return kBadAsset;
    const std::size_t before = engine.Log().Entries().size();
    AnimalDatabase::ReorderAnimalList();
    const auto order = AnimalDatabase::AllAnimals();
    for (const Animal* animal : order) out << animal->name << '\n';
    // rfind with position 0 matches only at the start of the message, which makes it a prefix
    // test.
    for (const auto& entry : EntriesSince(engine, before))
        if (entry.message.rfind("New List Missing ", 0) == 0) out << entry.message << '\n';
    // Without `write` the run ends here as a preview: the order has been printed and the asset
    // file is untouched.
    if (!write) return kOk;
    // Checked before the file is located, so an empty order cannot replace the authored one.
    if (order.empty()) {
        err << "zoofold: the new order is empty (is \"animalListOrder\" authored?); nothing "
               "written\n";
        return kBadAsset;
    }
    const auto file = CatalogueAsset::File(engine.GetResources());
    if (!file) {
        err << "zoofold: the catalogue asset file is gone\n";
        return kBadAsset;
    }
    if (const std::string error = CatalogueAsset::WriteAnimalsOrder(*file, order); !error.empty()) {
        err << "zoofold: " << error << "\n";
        return kBadAsset;
    }
    out << "Wrote the new order to " << file->string() << '\n';
    return kOk;
}

int DatabaseTest(engine::Engine& engine) {
    return DatabaseTest(engine, std::cout, std::cerr);
}

// Needs no catalogue and always returns kOk; the outcome has to be read from the printed lines.
int DatabaseTest(engine::Engine& engine, std::ostream& out, std::ostream& /*err*/) {
    const std::size_t before = engine.Log().Entries().size();
    Database::Test();
    for (const auto& entry : EntriesSince(engine, before)) out << entry.message << '\n';
    return kOk;
}

}  // namespace zoofold
