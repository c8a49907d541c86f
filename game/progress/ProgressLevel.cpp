/*
 * Turns the ladder's JSON text into a list of levels, all or nothing: the first problem ends the
 * read and comes back as a message naming the file and, inside the list, the entry's index. Load
 * finds the asset and passes its text to Parse, which checks each field's type before reading it
 * and looks the reward up in the animal catalogue. File order becomes level order.
 */
#include "game/progress/ProgressLevel.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "framework/util/JsonReader.h"
#include "game/catalogue/AnimalDatabase.h"

namespace zoofold {

namespace {

// A whole number of the document that an int holds, 1 or more.
bool PositiveInt(const nlohmann::json& value) {
    // The parser stores non-negative whole numbers as unsigned, so they are compared unsigned; a
    // huge one cast to signed first could turn negative. With a 32-bit int, 3000000000 is refused
    // here, -1 falls through to the signed test below, and 3.0 is a float and is refused.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() >= 1 &&
               value.get<std::uint64_t>() <=
                   static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (!value.is_number_integer()) return false;
    const auto n = value.get<std::int64_t>();
    return n >= 1 && n <= std::numeric_limits<int>::max();
}

}  // namespace

ProgressLadderLoad ProgressLadder::Parse(std::string_view json, std::string_view fileName) {
    ProgressLadderLoad result;
    const std::string file(fileName);
    // Clears what was read so far, so a problem in levels[4] does not return the four good levels
    // before it.
    auto fail = [&](const std::string& problem) {
        result.levels.clear();
        result.error = file + ": " + problem;
        return result;
    };
    const auto read = tessary::ReadJson<nlohmann::json>(json);
    if (!read.Ok()) return fail(read.Problem());
    const nlohmann::json& document = *read.document;
    if (!document.is_object() || !document.contains("levels") || !document["levels"].is_array())
        return fail("must hold an object with an array \"levels\"");
    const auto& levels = document["levels"];
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const auto& entry = levels[i];
        const std::string where = "levels[" + std::to_string(i) + "]";
        if (!entry.is_object()) return fail(where + " must be an object");
        // Rejecting unknown names catches a misspelling such as "Rv", which would otherwise leave
        // rv at false unnoticed.
        for (const auto& [key, _] : entry.items())
            if (key != "PointsRequired" && key != "AnimalUnlocked" && key != "rv")
                return fail(where + ": unknown field \"" + key + "\"");
        ProgressLevel level;
        const auto points = entry.find("PointsRequired");
        if (points == entry.end() || !PositiveInt(*points))
            return fail(where + ": \"PointsRequired\" must be a whole number from 1 to " +
                        std::to_string(std::numeric_limits<int>::max()));
        level.PointsRequired = points->get<int>();
        const auto reward = entry.find("AnimalUnlocked");
        if (reward == entry.end() || !reward->is_string())
            return fail(where + ": \"AnimalUnlocked\" must name an animal");
        // The level keeps the catalogue's pointer, not the name, so the catalogue must know the
        // animal before the ladder is parsed.
        level.AnimalUnlocked = AnimalDatabase::Find(reward->get<std::string>());
        if (!level.AnimalUnlocked)
            return fail(where + ": \"AnimalUnlocked\" names \"" + reward->get<std::string>() +
                        "\", which is no animal of the catalogue");
        // The one optional field; without it rv stays false.
        if (const auto rv = entry.find("rv"); rv != entry.end()) {
            if (!rv->is_boolean()) return fail(where + ": \"rv\" must be true or false");
            level.rv = rv->get<bool>();
        }
        result.levels.push_back(level);
    }
    // An empty "levels" array also ends here, as an Ok result with no levels.
    return result;
}

ProgressLadderLoad ProgressLadder::Load(const engine::Resources& resources) {
    const auto file = resources.Locate(ResourcePath);
    const auto text = file ? resources.LoadText(ResourcePath) : std::nullopt;
    if (!text) {
        ProgressLadderLoad missing;
        missing.error = (resources.Root() / ResourcePath).string() +
                        ".json: the level ladder asset does not exist";
        return missing;
    }
    return Parse(*text, file->string());
}

}  // namespace zoofold
