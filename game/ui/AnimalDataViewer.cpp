/*
 * Puts one animal into the info panel. SetAnimal stores it in _current and calls Refresh, which
 * compares it with currentAnimal, the one drawn last, and rewrites the name and the two groups
 * only when they differ. A redraw and OnEnable both schedule a layout rebuild of the name's parent
 * through CInvoker.
 */
#include "game/ui/AnimalDataViewer.h"

#include "engine/core/GameObject.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "game/scheduler/CInvoker.h"

namespace zoofold {

void AnimalDataViewer::SetAnimal(Animal* animal) {
    _current = animal;
    Refresh();
}

void AnimalDataViewer::OnEnable() {
    RebuildNameLayoutNextFrame();
}

void AnimalDataViewer::RebuildNameLayoutNextFrame() {
    CInvoker::InvokeDelayed(
        [label = AnimalNameText] {
            // The label is looked up when the delayed call runs, so a label or parent gone by then
            // just skips the rebuild. The callback holds no pointer to the viewer itself.
            engine::Text* text = label.Get();
            engine::GameObject* parent = text ? text->Owner().Parent() : nullptr;
            if (auto* rect = parent ? parent->GetComponent<engine::RectTransform>() : nullptr)
                engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
        },
        0.0);
}

void AnimalDataViewer::Refresh() {
    Animal* animal = GetAnimal();
    if (animal == currentAnimal) return;
    currentAnimal = animal;
    auto setAlpha = [](const engine::Handle<engine::CanvasGroup>& group, float alpha) {
        if (engine::CanvasGroup* g = group.Get()) g->alpha = alpha;
    };
    if (animal) {
        if (engine::Text* text = AnimalNameText.Get()) text->text = animal->name;
        if (animal->Craftable) {
            setAlpha(recipieGroup, 1.0f);
            setAlpha(mergeGroup, 0.0f);
            // Index -1 makes the button leave its number text alone.
            if (AnimalSelectorButton* parentA = selectorButtonA.Get(); parentA && animal->A)
                parentA->Setup(animal->A, -1);
            if (AnimalSelectorButton* parentB = selectorButtonB.Get(); parentB && animal->B)
                parentB->Setup(animal->B, -1);
        } else {
            setAlpha(mergeGroup, 1.0f);
            setAlpha(recipieGroup, 0.0f);
        }
    } else {
        setAlpha(recipieGroup, 0.0f);
        setAlpha(mergeGroup, 0.0f);
    }
    RebuildNameLayoutNextFrame();
}

}  // namespace zoofold
