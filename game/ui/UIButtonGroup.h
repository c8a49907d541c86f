#pragma once
// A row of tab buttons of which at most one is selected: a click selects its button and tells
// OnButtonChanged (previous, new) and OnButtonSelected (index). It can select a tab at start,
// and highlights a tab for onboarding.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/events/CallbackList.h"
#include "engine/ui/Selectable.h"
#include "game/ui/IOnboardingStep.h"

namespace zoofold {

class UIButtonGroup : public engine::Component {
  public:
    std::vector<engine::Handle<engine::Button>> buttons;
    // Recorded at set-up from each button's image and sprite state.
    std::vector<std::string> selectedSprites;
    std::vector<std::string> normalSprites;
    engine::CallbackList<int> OnButtonSelected;
    // (previous, new); either may be null.
    engine::CallbackList<engine::Button*, engine::Button*> OnButtonChanged;
    int _selectedIndex = -1;
    bool SelectOnStart = false;
    int InitialSelection = -1;
    bool _isSetup = false;

    void RefreshButtonImages();
    void DeselectAll();
    // A pointer-enter and a submit on buttons[index], as a tap would deliver.
    void VirtualClickButton(int index);
    // For 1 <= index < count; other indices are ignored.
    void HighlightButton(int index);
    void DisableButton(int index);
    void EnableAllButtons();
    // Highlights the tab numbered by the step's data; pressing it completes the step.
    void OnOnboardingStepStarted(IOnboardingStep& step);

  protected:
    void OnCreate() override;
    void OnStart() override;

  private:
    void Clicked(int index);

    // Whether button i swapped sprites when the group was set up; set-up turns every button's
    // own transition off, so the group does the swapping from then on.
    std::vector<bool> swapsSprites_;
};

}  // namespace zoofold
