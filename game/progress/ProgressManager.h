#pragma once
// The main screen's point and level counters: turns a pending merge point into a point, raises
// the level at the current level's threshold and, 2 seconds later, shows the level-up panel.
// The UI references are set by the screen; any of them may be missing.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/progress/ProgressLevel.h"
#include "game/storage/DatabasedVariable.h"

namespace zoofold {

class LevelUpCanvas;

class ProgressManager : public engine::Component {
  public:
    // Real seconds between a level-up and its panel.
    static constexpr double LevelUpPanelDelay = 2.0;

    // Stored int "ProgressPoints": points earned towards the current level.
    [[nodiscard]] static DatabasedVariable<int>& Points();
    // Stored int "ProgressLevel": levels completed, and the index of the current level.
    [[nodiscard]] static DatabasedVariable<int>& Level();

    std::vector<ProgressLevel> levels;  // the ladder, first level first
    engine::Handle<LevelUpCanvas> canvas;
    engine::Handle<engine::Slider> slider;  // progress within the current level, 0..1
    engine::Handle<engine::Text> currentLevelText;
    engine::Handle<engine::Text> nextLevelText;
    engine::Handle<engine::Text> nextLevelRequirementDescription;

    // levels[Level] while Level is below the ladder's length; null at the maximum level.
    [[nodiscard]] ProgressLevel* currentLevel();

    void AddProgressPoint();
    void LevelUp();
    void Refresh();

  protected:
    // Numbers the ladder, gives rewards of reached levels that are still locked (reloading
    // "Main" when it did), refreshes, and grants a pending merge point.
    void OnStart() override;
};

}  // namespace zoofold
