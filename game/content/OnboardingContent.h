#pragma once
// The authored onboarding: the stages that teach a new player the first merge on "Main", the
// continue hint of the merge screen, and the moving highlight decorations of the guided controls.
//
// Stages (stored "StageIndex"):
//   0 "First merge": Collection/Animal:<first unlocked base animal> -> PartnerList/Animal:<its
//     first partner> -> MergeButton. The stage is done when the merge is pressed, before "Main"
//     is left for "Merge" (leaving "Main" resets the step, so a stage never spans two screens).
//   1 "Animations": Tabs, Data "1" (AnimationsTab), on the next "Main".
// While the stored stage is 1 the merge screen highlights its ContinueButton: the manager lives
// on "Main", so the continue step is the merge screen's own, shown from the stored stage.
#include <glm/vec2.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/ui/Selectable.h"
#include "game/ui/AnimalSelectorButtonManager.h"
#include "game/ui/UIButton.h"
#include "game/ui/UIButtonGroup.h"

namespace zoofold::content {

inline constexpr int FirstMergeStage = 0;
inline constexpr int AnimationsStage = 1;
// Index of AnimationsTab in the tab group.
inline constexpr const char* AnimationsTabData = "1";

// The controls of "Main" that the stages guide.
struct OnboardingControls {
    engine::Handle<AnimalSelectorButtonManager> collection;
    engine::Handle<AnimalSelectorButtonManager> partners;
    // Decorated for onboarding here, as are the tabs.
    engine::Handle<engine::Button> mergeButton;
    engine::Handle<UIButtonGroup> tabs;
};

// Puts the OnboardingManager with the stages above, wired to `controls`, on `holder`. A player who
// merged before (a hybrid unlocked while the guide is still at its first stage) is not guided:
// every stage is stored as finished, without the stage event.
void BuildOnboarding(engine::GameObject& holder, const OnboardingControls& controls);

// A pulsing outline and a bobbing finger pointer (both hidden) on a plain button, with the
// UIButton that shows them; an existing UIButton gets the decorations it lacks.
UIButton& DecorateForOnboarding(engine::Button& button);

// The hidden decorations of a highlighted control: a pulsing outline over all of `control` and
// a finger pointer that bobs at `fingerPosition` from the control's bottom edge.
struct HighlightParts {
    engine::GameObject* outline = nullptr;
    engine::GameObject* finger = nullptr;
};
HighlightParts AddHighlightParts(engine::GameObject& control, glm::vec2 fingerPosition,
                                 glm::vec2 fingerSize);

// On the merge screen: a component on `holder` highlights `proceed` while the stored stage is
// AnimationsStage.
void GuideContinue(engine::GameObject& holder, engine::Button& proceed);

}  // namespace zoofold::content
