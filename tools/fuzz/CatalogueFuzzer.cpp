// Fuzzes the catalogue asset reader. The input is the asset's text. Checks that nothing escapes
// as an exception or a crash, that a refused asset names the file, that an accepted one is
// consistent (unique names, both orders and every recipe parent resolved to its own records, a
// parent for each side of a hybrid's recipe), that the recipe lookup answers every pair, and that
// the asset layout writes back to the same document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "framework/util/JsonReader.h"
#include "game/catalogue/AnimalDatabase.h"
#include "game/catalogue/CatalogueAsset.h"

namespace {

using zoofold::Animal;
using zoofold::CatalogueAsset;

constexpr std::string_view FileName = "Data/AnimalDatabase.json";

[[noreturn]] void Fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "invariant broken: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

void CheckAccepted(const zoofold::CatalogueData& data) {
    std::set<const Animal*> records;
    std::set<std::string> names;
    for (const auto& record : data.records) {
        if (!record || record->name.empty()) Fail("a record without a name");
        if (!names.insert(record->name).second) Fail("a repeated name", record->name);
        records.insert(record.get());
    }
    for (const auto& record : data.records) {
        for (const Animal* parent : {record->A, record->B})
            if (parent && !records.contains(parent)) Fail("a parent outside the catalogue");
        if (record->Craftable && (!record->A || !record->B))
            Fail("a hybrid without both parents", record->name);
    }
    for (const auto* list : {&data.animals, &data.animalListOrder}) {
        std::set<const Animal*> seen;
        for (const Animal* animal : *list) {
            if (!records.contains(animal)) Fail("an order entry outside the catalogue");
            if (!seen.insert(animal).second) Fail("an order lists a record twice", animal->name);
        }
    }

    // Recipe lookup over every ordered pair: the result is a listed record or none, and the
    // same record twice is its own recipe.
    zoofold::AnimalDatabase lookup;
    lookup.animals = data.animals;
    const std::set<const Animal*> listed(data.animals.begin(), data.animals.end());
    for (Animal* a : data.animals)
        for (Animal* b : data.animals) {
            const Animal* merged = lookup._findMerge(a, b);
            if (a == b && merged != a) Fail("an animal is not its own recipe", a->name);
            if (merged && !listed.contains(merged)) Fail("a recipe outside the display order");
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const zoofold::CatalogueLoad load = CatalogueAsset::Parse(text, FileName);
    if (load.Ok() == !load.error.empty()) Fail("a load that is both or neither", load.error);
    if (!load.Ok()) {
        if (load.error.rfind(std::string(FileName) + ": ", 0) != 0)
            Fail("an error without the file", load.error);
        return 0;
    }
    CheckAccepted(*load.data);

    // The layout used when the display order is rewritten keeps the document as it was.
    auto read = tessary::ReadJson<nlohmann::ordered_json>(text);
    if (!read.Ok()) Fail("an accepted asset that does not read", read.error);
    const std::string laidOut = CatalogueAsset::Format(*read.document);
    auto again = tessary::ReadJson<nlohmann::ordered_json>(laidOut);
    if (!again.Ok()) Fail("the layout does not read back", again.error);
    if (*again.document != *read.document) Fail("the layout changes the document", laidOut);
    const zoofold::CatalogueLoad reloaded = CatalogueAsset::Parse(laidOut, FileName);
    if (!reloaded.Ok()) Fail("the layout is refused", reloaded.error);
    return 0;
}
