#pragma once
// Levels of detail of a model: each level is a set of objects, level 0 the most detailed. The
// group shows one level at a time; until a renderer picks levels by screen size, the automatic
// choice is level 0.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace engine {

class GameObject;

class LodGroup : public Component {
  public:
    std::vector<std::vector<Handle<GameObject>>> levels;

    // Shows only level `index`; a negative index returns to the automatic choice.
    void ForceLOD(int index);
    [[nodiscard]] int ForcedLevel() const noexcept { return forced_; }
    // The level shown now.
    [[nodiscard]] int ShownLevel() const noexcept { return forced_ >= 0 ? forced_ : 0; }

  protected:
    void OnEnable() override { Show(); }

  private:
    void Show();
    int forced_ = -1;
};

}  // namespace engine
