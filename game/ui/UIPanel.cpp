/*
 * Compares each panel's active flag with the wanted one and touches only those that differ, so
 * choosing the open panel again raises no event.
 */
#include "game/ui/UIPanel.h"

#include <algorithm>

namespace zoofold {

void UIPanelSelector::Select(int panelIndex) {
    if (panels.empty()) return;
    // With three panels, 5 selects panel 2 and -1 selects panel 0.
    const int chosen = std::clamp(panelIndex, 0, static_cast<int>(panels.size()) - 1);
    // List order decides event order: a lower panel's OnShown precedes a higher one's OnHidden.
    for (std::size_t i = 0; i < panels.size(); ++i) {
        engine::GameObject* panel = panels[i].Get();
        if (!panel) continue;
        auto* events = panel->GetComponent<UIPanel>();
        if (static_cast<int>(i) == chosen) {
            if (panel->ActiveSelf()) continue;
            panel->SetActive(true);
            if (events) events->OnShown.Raise();
        } else if (panel->ActiveSelf()) {
            panel->SetActive(false);
            if (events) events->OnHidden.Raise();
        }
    }
}

}  // namespace zoofold
