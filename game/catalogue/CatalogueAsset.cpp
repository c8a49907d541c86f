/*
 * Turns the JSON text of the animal catalogue into linked Animal records, and writes a changed
 * display order back to the asset. Load finds and reads the file, Parse checks it and resolves
 * names to record pointers, and Instantiate moves the result into a new AnimalDatabase. The
 * checking helpers throw their problem to Parse, which returns it as an error text, so callers
 * test a result instead of catching. The functions at the end register the template, check the
 * asset without keeping anything, or force the load early.
 */
#include "game/catalogue/CatalogueAsset.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "framework/util/JsonReader.h"
#include "game/catalogue/AnimalDatabase.h"

namespace zoofold {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Kept on the engine because Instantiate can return only a pointer; the reason for a null travels
// to LastError through here.
struct CatalogueAssetState {
    std::string lastError;
};

// Thrown inside Parse with the problem; Parse turns it into "<file>: <problem>".
struct AssetProblem {
    std::string what;
};

// Only Parse catches this, so each helper that calls it must run inside Parse's try block. Being
// noreturn, it can also end a function such as ParticleField that has no value left to return.
[[noreturn]] void Fail(std::string what) {
    throw AssetProblem{std::move(what)};
}

// Adds quotes without escaping, which is enough for messages. Text that goes into the asset is
// written with dump() instead.
std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// The default covers the signed, unsigned and floating number types, so 3 and 3.5 are both "a
// number".
const char* KindOf(const ordered_json& v) {
    switch (v.type()) {
        case ordered_json::value_t::null:
            return "null";
        case ordered_json::value_t::boolean:
            return "a boolean";
        case ordered_json::value_t::string:
            return "a text";
        case ordered_json::value_t::object:
            return "an object";
        case ordered_json::value_t::array:
            return "an array";
        default:
            return "a number";
    }
}

// Checks that `object` has only `known` members.
void OnlyKnownMembers(const ordered_json& object, const std::set<std::string_view>& known,
                      const std::string& where) {
    // Without this check a misspelt optional field, such as "craftable" for "Craftable", would
    // quietly leave the default in force.
    for (const auto& [key, _] : object.items())
        if (!known.contains(key)) Fail(where + ": unknown field " + Quote(key));
}

// Only an absent field gives the fallback. A null is refused as a wrong type, and an empty text is
// accepted and replaces the fallback.
std::string TextField(const ordered_json& object, const char* key, const std::string& where,
                      std::string fallback) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_string())
        Fail(where + ": field " + Quote(key) + " must be a text, not " + KindOf(*it));
    return it->get<std::string>();
}

// Accepts only JSON true and false; 0, 1 and "true" are refused.
bool BoolField(const ordered_json& object, const char* key, const std::string& where,
               bool fallback) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_boolean())
        Fail(where + ": field " + Quote(key) + " must be true or false, not " + KindOf(*it));
    return it->get<bool>();
}

float NumberField(const ordered_json& object, const char* key, const std::string& where,
                  float fallback) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_number())
        Fail(where + ": field " + Quote(key) + " must be a number, not " + KindOf(*it));
    // Read as a double first so the range can be tested before narrowing: 1e39 fits a double but
    // exceeds the float maximum of about 3.4e38. The negated comparison also refuses a NaN, for
    // which <= is false.
    const double value = it->get<double>();
    // Converting a double outside the float range is undefined, so it is refused here.
    if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max())))
        Fail(where + ": field " + Quote(key) + " is " + it->dump() +
             ", beyond the range of a float");
    return static_cast<float>(value);
}

// An absent field reads as "None" whatever the record held before, unlike the other world
// settings, which keep their present value. Matching is case-sensitive.
ParticleType ParticleField(const ordered_json& object, const std::string& where) {
    const std::string text = TextField(object, "particle", where, "None");
    if (text == "Water") return ParticleType::Water;
    if (text == "Wind") return ParticleType::Wind;
    if (text == "None") return ParticleType::None;
    Fail(where + ": field \"particle\" is " + Quote(text) +
         "; expected \"Water\", \"Wind\" or \"None\"");
}

// Null means the member is absent and the caller skips the whole block; a JSON null counts as a
// wrong type. The pointer refers into `object`, so it must not outlive the document.
const ordered_json* ObjectMember(const ordered_json& object, const char* key,
                                 const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) return nullptr;
    if (!it->is_object())
        Fail(where + ": field " + Quote(key) + " must be an object, not " + KindOf(*it));
    return &*it;
}

// Parent names as written, held until every record exists, since a recipe may name a record
// further down the list. An empty text means no parent.
struct RecordRefs {
    std::string a;
    std::string b;
};

// Fills `refs` but leaves the parent pointers to Parse's second pass. `where` is an output too: it
// starts as records[3] and gains the quoted name once that is known, so Parse can reuse it in its
// own errors.
std::shared_ptr<Animal> ReadRecord(const ordered_json& json, std::size_t index, RecordRefs& refs,
                                   std::string& where) {
    where = "records[" + std::to_string(index) + "]";
    if (!json.is_object()) Fail(where + " must be an object, not " + KindOf(json));
    // The name is checked before the other fields so that their errors can quote it.
    auto nameIt = json.find("name");
    if (nameIt == json.end() || !nameIt->is_string() || nameIt->get<std::string>().empty())
        Fail(where + ": field \"name\" must be a non-empty text");
    auto animal = std::make_shared<Animal>(nameIt->get<std::string>());
    where += " " + Quote(animal->name);
    OnlyKnownMembers(json,
                     {"name", "Model", "Icon", "UnlockedByDefault", "Craftable", "A", "B",
                      "worldSettings", "animation"},
                     where);
    // Model and Icon default to the animal's own name, so a record needs them only where they
    // differ.
    animal->Model = TextField(json, "Model", where, animal->name);
    animal->Icon = TextField(json, "Icon", where, animal->name);
    animal->UnlockedByDefault = BoolField(json, "UnlockedByDefault", where, false);
    animal->Craftable = BoolField(json, "Craftable", where, false);
    for (const char* parent : {"A", "B"}) {
        auto it = json.find(parent);
        std::string& ref = parent[0] == 'A' ? refs.a : refs.b;
        // An explicit null counts as absent. An empty text is refused below, because in `refs` it
        // would look like no parent.
        if (it == json.end() || it->is_null()) continue;
        if (!it->is_string() || it->get<std::string>().empty())
            Fail(where + ": field " + Quote(parent) + " must name an animal, not " + KindOf(*it));
        ref = it->get<std::string>();
    }
    // A craftable record needs both parents; one that is not craftable may have both, one or
    // neither.
    if (animal->Craftable && (refs.a.empty() || refs.b.empty()))
        Fail(where + ": Craftable, but the recipe lacks parent " + (refs.a.empty() ? "A" : "B"));

    if (const auto* ws = ObjectMember(json, "worldSettings", where)) {
        const std::string inner = where + ".worldSettings";
        OnlyKnownMembers(*ws, {"DefaultAnimation", "HeightAboveGround", "particle"}, inner);
        // Each fallback below except the particle's is the field's present value, so the defaults
        // stay defined by Animal and are not repeated here.
        auto& s = animal->worldSettings;
        s.DefaultAnimation = TextField(*ws, "DefaultAnimation", inner, s.DefaultAnimation);
        s.HeightAboveGround = NumberField(*ws, "HeightAboveGround", inner, s.HeightAboveGround);
        s.particle = ParticleField(*ws, inner);
    }
    if (const auto* an = ObjectMember(json, "animation", where)) {
        const std::string inner = where + ".animation";
        OnlyKnownMembers(*an,
                         {"IsFlyingType", "IdleAnimation", "RunorFlyAnimation", "SitAnimation",
                          "SpinAnimation", "BounceAnimation", "RollAnimation"},
                         inner);
        auto& c = animal->animation;
        c.IsFlyingType = BoolField(*an, "IsFlyingType", inner, c.IsFlyingType);
        c.IdleAnimation = TextField(*an, "IdleAnimation", inner, c.IdleAnimation);
        c.RunorFlyAnimation = TextField(*an, "RunorFlyAnimation", inner, c.RunorFlyAnimation);
        c.SitAnimation = TextField(*an, "SitAnimation", inner, c.SitAnimation);
        c.SpinAnimation = TextField(*an, "SpinAnimation", inner, c.SpinAnimation);
        c.BounceAnimation = TextField(*an, "BounceAnimation", inner, c.BounceAnimation);
        c.RollAnimation = TextField(*an, "RollAnimation", inner, c.RollAnimation);
    }
    return animal;
}

// Resolves a list of names to record pointers in the same order. Each name must exist and may
// appear once, but records missing from the list are not reported. `required` asks only that the
// list be present; an empty array passes.
std::vector<Animal*> ReadNameList(const ordered_json& document, const char* key, bool required,
                                  const std::map<std::string, Animal*, std::less<>>& byName) {
    std::vector<Animal*> out;
    auto it = document.find(key);
    if (it == document.end()) {
        if (required) Fail(std::string("missing the list ") + Quote(key));
        return out;
    }
    if (!it->is_array()) Fail(Quote(key) + " must be an array of animal names, not " + KindOf(*it));
    // Maps each name to the index where it first appeared. For ["x", "y", "x"] the emplace at
    // index 2 fails and yields the entry holding 0, so the message can point at both places.
    std::map<std::string, std::size_t, std::less<>> seen;
    for (std::size_t i = 0; i < it->size(); ++i) {
        const auto& entry = (*it)[i];
        const std::string where = std::string(key) + "[" + std::to_string(i) + "]";
        if (!entry.is_string()) Fail(where + " must be an animal name, not " + KindOf(entry));
        const std::string name = entry.get<std::string>();
        auto found = byName.find(name);
        if (found == byName.end())
            Fail(where + " names " + Quote(name) + ", which is no record of the catalogue");
        if (auto [pos, fresh] = seen.emplace(name, i); !fresh)
            Fail(where + " lists " + Quote(name) + " again (also " + key + "[" +
                 std::to_string(pos->second) + "])");
        out.push_back(found->second);
    }
    return out;
}

// The asset text as a document, or "<file>: [<path>: ]does not parse as JSON: <problem>".
std::optional<ordered_json> ReadDocument(std::string_view json, const std::string& file,
                                         std::string& error) {
    auto read = tessary::ReadJson<ordered_json>(json);
    if (!read.Ok()) error = file + ": " + read.Problem();
    return std::move(read.document);
}

// Writes a value on a single line with a space after each comma and colon: {"a":[1,2]} becomes
// {"a": [1, 2]}. Nested values recurse.
void FormatValue(const ordered_json& v, std::string& out) {
    if (v.is_object()) {
        out += "{";
        bool first = true;
        for (const auto& [key, member] : v.items()) {
            if (!first) out += ", ";
            first = false;
            // Wrapping the key in a JSON value lets dump() add the quotes and escapes.
            out += ordered_json(key).dump() + ": ";
            FormatValue(member, out);
        }
        out += "}";
    } else if (v.is_array()) {
        out += "[";
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ", ";
            FormatValue(v[i], out);
        }
        out += "]";
    } else {
        out += v.dump();
    }
}

// An array of texts, wrapped at 100 columns; other arrays one element per line.
void FormatTopArray(const ordered_json& array, std::string& out) {
    if (array.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    // One element that is not a text switches the whole array to the layout with one element per
    // line.
    bool allText = true;
    for (const auto& e : array) allText = allText && e.is_string();
    if (allText) {
        std::string line = "    ";
        for (std::size_t i = 0; i < array.size(); ++i) {
            std::string item = array[i].dump() + (i + 1 < array.size() ? "," : "");
            // A size above 4 means the line holds more than its indent, and the 1 is the joining
            // space. With 90 columns used, an item of 9 still fits at exactly 100, while one of 10
            // starts a new line. An item too long for any line gets one to itself instead of an
            // empty line before it.
            if (line.size() > 4 && line.size() + 1 + item.size() > 100) {
                out += line + "\n";
                line = "    ";
            }
            if (line.size() > 4) line += " ";
            line += item;
        }
        // The array is not empty here, so the last line still holds at least one item to write
        // out.
        out += line + "\n";
    } else {
        for (std::size_t i = 0; i < array.size(); ++i) {
            out += "    ";
            FormatValue(array[i], out);
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
    }
    out += "  ]";
}

}  // namespace

// Stops at the first problem. `data` is set only after every check has passed, so a failed result
// carries an error and no partial catalogue.
CatalogueLoad CatalogueAsset::Parse(std::string_view json, std::string_view fileName) {
    CatalogueLoad result;
    const std::string file(fileName);
    auto read = ReadDocument(json, file, result.error);
    if (!read) return result;
    const ordered_json& document = *read;
    try {
        if (!document.is_object())
            Fail(std::string("must hold a JSON object, not ") + KindOf(document));
        OnlyKnownMembers(document, {"records", "animals", "animalListOrder"}, "the catalogue");
        auto recordsIt = document.find("records");
        if (recordsIt == document.end()) Fail("missing the list \"records\"");
        if (!recordsIt->is_array())
            Fail("\"records\" must be an array, not " + std::string(KindOf(*recordsIt)));

        CatalogueData data;
        // Both vectors run parallel to the records by index and are sized up front, so ReadRecord
        // can fill its slots and the second pass can read them again.
        std::vector<RecordRefs> refs(recordsIt->size());
        std::vector<std::string> wheres(recordsIt->size());
        std::map<std::string, Animal*, std::less<>> byName;
        std::map<std::string, std::size_t, std::less<>> indexByName;
        for (std::size_t i = 0; i < recordsIt->size(); ++i) {
            auto animal = ReadRecord((*recordsIt)[i], i, refs[i], wheres[i]);
            if (auto [pos, fresh] = indexByName.emplace(animal->name, i); !fresh)
                Fail(wheres[i] + ": duplicate animal name (also records[" +
                     std::to_string(pos->second) + "])");
            // The raw pointer stays good after the move below: moving a shared_ptr hands over
            // ownership and leaves the Animal where it is.
            byName.emplace(animal->name, animal.get());
            data.records.push_back(std::move(animal));
        }
        // Runs once all names are known, so records[0] may name records[5] as a parent.
        for (std::size_t i = 0; i < data.records.size(); ++i) {
            Animal& animal = *data.records[i];
            // Pairs each parent name with the pointer it fills, so one body serves A and B. The
            // members are addresses, so writing through `parent` changes the record itself, and
            // comparing `ref` with the address of refs[i].a tells which parent an error is about.
            for (auto [ref, parent] :
                 {std::pair{&refs[i].a, &animal.A}, std::pair{&refs[i].b, &animal.B}}) {
                if (ref->empty()) continue;
                auto found = byName.find(*ref);
                if (found == byName.end())
                    Fail(wheres[i] + ": recipe parent " + (ref == &refs[i].a ? "A" : "B") +
                         " names " + Quote(*ref) + ", which is no animal of the catalogue");
                *parent = found->second;
            }
        }
        // The display order must be present; without an authoring order its list is left empty.
        data.animals = ReadNameList(document, "animals", true, byName);
        data.animalListOrder = ReadNameList(document, "animalListOrder", false, byName);
        result.data = std::move(data);
    } catch (const AssetProblem& problem) {
        result.error = file + ": " + problem.what;
    }
    return result;
}

std::optional<fs::path> CatalogueAsset::File(const engine::Resources& resources) {
    return resources.Locate(AnimalDatabase::ResourcePath);
}

CatalogueLoad CatalogueAsset::Load(const engine::Resources& resources) {
    auto file = File(resources);
    if (!file) {
        CatalogueLoad missing;
        // There is no located file to quote, so the message builds the path from the resource root
        // and the asset name.
        missing.error = (resources.Root() / AnimalDatabase::ResourcePath).string() +
                        ".json: the catalogue asset \"" + AnimalDatabase::ResourcePath +
                        "\" does not exist";
        return missing;
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        CatalogueLoad unreadable;
        unreadable.error = file->string() + ": cannot be read";
        return unreadable;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), file->string());
}

// The asset is loaded before the object is created, so a failure leaves no empty AnimalDatabase
// object behind.
engine::GameObject* CatalogueAsset::Instantiate(engine::Engine& engine) {
    auto& state = engine.State<CatalogueAssetState>();
    CatalogueLoad load = Load(engine.GetResources());
    if (!load.Ok()) {
        // Reported by whoever asked for the catalogue, which knows whether to log or print it.
        state.lastError = load.error;
        return nullptr;
    }
    // Clears the reason left by an earlier failed attempt, so LastError describes the latest one.
    state.lastError.clear();
    engine::GameObject& object = engine.CreateObject("AnimalDatabase");
    auto& db = object.AddComponent<AnimalDatabase>();
    db.animals = std::move(load.data->animals);
    db.animalListOrder = std::move(load.data->animalListOrder);
    // The two lists moved above point into these records. `load` owns them until this call and the
    // database does afterwards, so the pointers never dangle.
    db.AdoptRecords(std::move(load.data->records));
    return &object;
}

// Returns a copy, which a later Instantiate cannot change.
std::string CatalogueAsset::LastError(engine::Engine& engine) {
    return engine.State<CatalogueAssetState>().lastError;
}

// Changes only the whitespace and keeps the members in document order, so a rewritten asset
// differs little from a file already in this layout.
std::string CatalogueAsset::Format(const ordered_json& document) {
    std::string out = "{\n";
    std::size_t i = 0;
    for (const auto& [key, value] : document.items()) {
        out += "  " + ordered_json(key).dump() + ": ";
        if (value.is_array())
            FormatTopArray(value, out);
        else
            FormatValue(value, out);
        // The counter goes up inside the test, so with three members the first two get a comma and
        // the last does not.
        out += ++i < document.size() ? ",\n" : "\n";
    }
    out += "}\n";
    return out;
}

// `order` must hold no null pointers. Its names are written as they are, without checking them
// against the file's records, and the whole file takes on the layout of Format.
std::string CatalogueAsset::WriteAnimalsOrder(const fs::path& file,
                                              const std::vector<Animal*>& order) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return file.string() + ": cannot be read";
    std::ostringstream text;
    text << in.rdbuf();
    // Closed before the rename below, since some platforms refuse to replace a file that is still
    // open.
    in.close();
    std::string error;
    auto read = ReadDocument(text.str(), file.string(), error);
    if (!read) return error;
    ordered_json& document = *read;
    if (!document.is_object()) return file.string() + ": must hold a JSON object";
    ordered_json names = ordered_json::array();
    for (const Animal* animal : order) names.push_back(animal->name);
    // An existing "animals" keeps its place among the members; a missing one is added at the end.
    document["animals"] = std::move(names);

    // Written beside the asset and moved over it, so a failed write leaves the asset whole.
    const fs::path temporary = file.string() + ".tmp";
    {
        // The enclosing block closes the temporary before it is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << Format(document);
        if (!out) return temporary.string() + ": cannot be written";
    }
    std::error_code ec;
    // The error_code form reports a failure as a value, which fits the returned error text,
    // instead of throwing.
    fs::rename(temporary, file, ec);
    if (ec) return file.string() + ": cannot be replaced: " + ec.message();
    return {};
}

// Hands over only the factory; the asset is read when Instantiate runs.
void RegisterGameTemplates(engine::Engine& engine) {
    engine.GetResources().RegisterTemplate(AnimalDatabase::ResourcePath,
                                           &CatalogueAsset::Instantiate);
}

// Goes through the same Load as Instantiate, so both accept the same assets. The parsed records
// are released on return.
std::string ValidateCatalogue(const engine::Resources& resources) {
    return CatalogueAsset::Load(resources).error;
}

// The template test avoids registering twice when the game has already done so. Passing false
// keeps Instance from logging an error that the caller will report.
std::string LoadCatalogueOrError(engine::Engine& engine) {
    if (!engine.GetResources().HasTemplate(AnimalDatabase::ResourcePath))
        RegisterGameTemplates(engine);
    if (AnimalDatabase::Instance(false)) return {};
    return AnimalDatabase::LoadError();
}

}  // namespace zoofold
