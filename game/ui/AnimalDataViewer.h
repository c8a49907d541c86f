#pragma once
// The animal info panel: the animal's name and, for a hybrid, the recipe's two parents as
// pictures; a base animal shows the merge hint group instead.
#include "engine/core/Handle.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "game/ui/AnimalSelectorButton.h"
#include "game/view/AnimalViewer.h"

namespace zoofold {

class AnimalDataViewer : public AnimalViewer {
  public:
    engine::Handle<engine::Text> AnimalNameText;
    engine::Handle<AnimalSelectorButton> selectorButtonA;
    engine::Handle<AnimalSelectorButton> selectorButtonB;
    engine::Handle<engine::CanvasGroup> recipieGroup;
    engine::Handle<engine::CanvasGroup> mergeGroup;
    Animal* _current = nullptr;

    void SetAnimal(Animal* animal);
    Animal* GetAnimal() override { return _current; }
    void Refresh() override;

  protected:
    void OnEnable() override;

  private:
    void RebuildNameLayoutNextFrame();
};

}  // namespace zoofold
