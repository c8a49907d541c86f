#pragma once
// The authored "Main" screen: the collection, the model viewers, the info panel, the merge
// menu, progress and level-up, the privacy links, tabs and panels.
//
// Wiring, built once in BuildMainScreen:
//   Collection/Animal:<name> -> AnimalViewer.SetAnimal_TrackEvent, InfoPanel.SetAnimal,
//                               MergePreviewViewer.SetA, MergeMenu.Show (slot A)
//   PartnerList/Animal:<name> -> MergeMenu.SetAnimalB (slot B)
//   MergeMenu.OnAnimalBSelected -> MergePreviewViewer.SetB
//   MergeButton -> MergeMenu.TryMerge
//   CloseMenuButton -> MergeMenu.Hide, preview cleared
//   RecipeA, RecipeB -> AnimalViewer.SetAnimal_TrackEvent, InfoPanel.SetAnimal
//   InfoToggle -> the info panel's MenuShowHide.Toggle
//   Tabs.OnButtonSelected -> Panels.Select (CollectionTab 0, AnimationsTab 1)
//   IdleButton, RunButton, SitButton, SpinButton, RollButton, BounceButton
//                               -> AnimationButtonManager.Play...Animation
//   PrivacyButton -> PrivacyPolicyViewer.Show
//   PrivacyPolicyButton, TermsButton -> open the link; ClosePrivacyButton -> Hide
//   LevelUpPanel: ClaimButton -> LevelUpCanvas.Claim; ContinueButton -> Continue
#include "engine/core/Engine.h"

namespace zoofold::content {

void BuildMainScreen(engine::Engine& engine);

}  // namespace zoofold::content
