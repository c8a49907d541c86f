#pragma once
// Generic bases of data buttons and their lists: a button shows one datum and a highlight
// state; a list makes one button per datum from its template, numbering them from 1, and
// rebuilds its layouts one step after it changed.
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "game/scheduler/CInvoker.h"
#include "game/ui/IOnboardingStep.h"

namespace zoofold {

enum class SelectorButtonState { Enabled = 0, Disabled = 1, Highlighted = 2 };

template <class T>
class SelectorButton : public engine::Component {
  public:
    SelectorButtonState state = SelectorButtonState::Enabled;

    // Shows `data` as the `index`-th button of its list (-1: no number).
    virtual void Setup(T* data, int index) = 0;
    virtual void OnStateChanged(SelectorButtonState newState) = 0;
    // Buttons that do not handle onboarding complete the step at once.
    virtual void OnStartOnboardingStep(IOnboardingStep& step) { step.Complete(); }

    void SetButtonState(SelectorButtonState newState) {
        state = newState;
        OnStateChanged(newState);
    }
};

// T is the button type, J the data type.
template <class T, class J>
class ButtonManager : public engine::Component {
  public:
    static constexpr double RebuildDelay = 0.01;

    // The button template: builds one inactive button, parts, looks and click wiring as
    // authored, under the given parent.
    std::function<T&(engine::GameObject& parent)> buttonTemplate;
    std::vector<engine::Handle<T>> instances;
    // Rectangles rebuilt, in order, after the list changed.
    std::vector<engine::Handle<engine::RectTransform>> rebuildOrder;

    virtual void CreateButtons() = 0;
    virtual void OnOnboardingStepStarted(IOnboardingStep& step) {
        GetEngine().Log().Info("Onbooarding Not Implemented Properly, Completing Immediately");
        step.Complete();
    }

    // A copy of the template under this list, active, set up as button n + 1.
    T* CreateInstance(J* data) {
        if (!buttonTemplate) return nullptr;
        T& made = buttonTemplate(Owner());
        made.Owner().SetActive(true);
        made.Setup(data, static_cast<int>(instances.size()) + 1);
        instances.emplace_back(&made);
        return &made;
    }

    // Forces a layout rebuild of each rectangle of rebuildOrder shortly after.
    void RebuildLayout() {
        CInvoker::InvokeDelayed(
            [order = rebuildOrder] {
                for (const auto& rect : order)
                    if (engine::RectTransform* rt = rect.Get())
                        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*rt);
            },
            RebuildDelay);
    }
};

}  // namespace zoofold
