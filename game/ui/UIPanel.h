#pragma once
// Panels switched by tabs: a UIPanel tells when it is shown or hidden by a selector, and a
// UIPanelSelector keeps exactly one of its panels active.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/events/CallbackList.h"

namespace zoofold {

class UIPanel : public engine::Component {
  public:
    engine::CallbackList<> OnShown;
    engine::CallbackList<> OnHidden;
};

class UIPanelSelector : public engine::Component {
  public:
    std::vector<engine::Handle<engine::GameObject>> panels;

    // Shows panel `panelIndex` (clamped to the panels) and hides the others.
    void Select(int panelIndex);
    void Toggle(int value) { Select(value); }

  protected:
    void OnCreate() override { Select(0); }
};

}  // namespace zoofold
