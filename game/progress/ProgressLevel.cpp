#include "game/progress/ProgressLevel.h"

#include <nlohmann/json.hpp>

#include "game/catalogue/AnimalDatabase.h"

namespace zoofold {

ProgressLadderLoad ProgressLadder::Parse(std::string_view json, std::string_view fileName) {
    ProgressLadderLoad result;
    const std::string file(fileName);
    auto fail = [&](const std::string& problem) {
        result.levels.clear();
        result.error = file + ": " + problem;
        return result;
    };
    const auto document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded()) return fail("does not parse as JSON");
    if (!document.is_object() || !document.contains("levels") || !document["levels"].is_array())
        return fail("must hold an object with an array \"levels\"");
    const auto& levels = document["levels"];
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const auto& entry = levels[i];
        const std::string where = "levels[" + std::to_string(i) + "]";
        if (!entry.is_object()) return fail(where + " must be an object");
        for (const auto& [key, _] : entry.items())
            if (key != "PointsRequired" && key != "AnimalUnlocked" && key != "rv")
                return fail(where + ": unknown field \"" + key + "\"");
        ProgressLevel level;
        const auto points = entry.find("PointsRequired");
        if (points == entry.end() || !points->is_number_integer() || points->get<int>() < 1)
            return fail(where + ": \"PointsRequired\" must be a whole number of at least 1");
        level.PointsRequired = points->get<int>();
        const auto reward = entry.find("AnimalUnlocked");
        if (reward == entry.end() || !reward->is_string())
            return fail(where + ": \"AnimalUnlocked\" must name an animal");
        level.AnimalUnlocked = AnimalDatabase::Find(reward->get<std::string>());
        if (!level.AnimalUnlocked)
            return fail(where + ": \"AnimalUnlocked\" names \"" + reward->get<std::string>() +
                        "\", which is no animal of the catalogue");
        if (const auto rv = entry.find("rv"); rv != entry.end()) {
            if (!rv->is_boolean()) return fail(where + ": \"rv\" must be true or false");
            level.rv = rv->get<bool>();
        }
        result.levels.push_back(level);
    }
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
