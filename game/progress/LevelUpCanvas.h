#pragma once
// The level-up panel: shows the completed level and its reward animal, and gives the reward on
// continue (video-locked when the level says so) or after a watched video on claim.
#include <functional>
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/ui/Text.h"
#include "game/progress/ProgressLevel.h"

namespace zoofold {

class LevelUpCanvas : public engine::Component {
  public:
    engine::Handle<engine::Text> levelText;
    engine::Handle<engine::GameObject> claimButton;
    engine::Handle<engine::GameObject> continueButton;
    engine::Handle<engine::Text> animalNameText;
    // Sets up the reward picture with an animal and a button index (-1: no number shown).
    std::function<void(Animal*, int)> animalDisplay;

    // While shown: the reward and its level.
    Animal* animalUnlocked = nullptr;
    std::optional<ProgressLevel> level;

    void Show(const ProgressLevel& data);
    // The continue button.
    void Continue();
    // The claim button: the reward behind the rewarded video "level_up_unlock".
    void Claim();
    // Reloads "Main" showing the reward first (unless it is video-locked) and hides the panel.
    void Hide();
};

}  // namespace zoofold
