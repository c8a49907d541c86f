#pragma once
// The authored animal button: background, icon, number, video badge, outline and finger
// pointer, built inactive under a parent.
#include <functional>
#include <string>

#include <glm/vec2.hpp>

#include "engine/core/GameObject.h"
#include "game/ui/AnimalSelectorButton.h"

namespace zoofold::content {

struct AnimalButtonLook {
    glm::vec2 size{146.0f, 146.0f};  // until a layout group sizes it
    bool numbered = true;
    bool ignoreLocked = false;
};

AnimalSelectorButton& BuildAnimalButton(engine::GameObject& parent, std::string name,
                                        const AnimalButtonLook& look);

// A button template for a list: builds BuildAnimalButton(look) and hands each new button to
// `wire` (its click wiring).
std::function<AnimalSelectorButton&(engine::GameObject&)> AnimalButtonTemplate(
    AnimalButtonLook look, std::function<void(AnimalSelectorButton&)> wire);

}  // namespace zoofold::content
