#pragma once
// One level of the progress ladder, and the ladder's data asset "Data/ProgressLevels": a JSON
// file {"levels": [{"PointsRequired": 3, "AnimalUnlocked": "Tiger", "rv": false}, ...]} that a
// screen builder reads and attaches to the main screen's progress manager.
#include <string>
#include <string_view>
#include <vector>

#include "engine/resources/Resources.h"
#include "game/catalogue/Animal.h"

namespace zoofold {

struct ProgressLevel {
    int Level = 0;           // 1-based position in the ladder, set when the manager starts
    int PointsRequired = 0;  // points that complete this level
    Animal* AnimalUnlocked = nullptr;  // reward for completing it
    bool rv = false;                   // the reward is offered behind a rewarded video
};

// A read ladder, or why it could not be read ("<file>: <problem>").
struct ProgressLadderLoad {
    std::vector<ProgressLevel> levels;
    std::string error;
    [[nodiscard]] bool Ok() const noexcept { return error.empty(); }
};

class ProgressLadder {
  public:
    static constexpr const char* ResourcePath = "Data/ProgressLevels";

    ProgressLadder() = delete;

    // Parses ladder text; reward names are resolved in the catalogue.
    [[nodiscard]] static ProgressLadderLoad Parse(std::string_view json, std::string_view fileName);
    // Finds, reads and parses the ladder among `resources`.
    [[nodiscard]] static ProgressLadderLoad Load(const engine::Resources& resources);
};

}  // namespace zoofold
