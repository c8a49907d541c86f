/*
 * Looks up the text and slider under its object again on each update, so either may be missing or
 * replaced while the counter runs.
 */
#include "game/progress/AnimalProgression.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/catalogue/AnimalDatabase.h"

namespace zoofold {

void AnimalProgression::OnUpdate() {
    if (auto* label = Owner().GetComponentInChildren<engine::Text>())
        label->text = Prefix + AnimalDatabase::ProgressString() + Suffix;
    if (auto* bar = Owner().GetComponentInChildren<engine::Slider>())
        bar->SetValue(AnimalDatabase::ProgressPercentage());
}

}  // namespace zoofold
