#pragma once
// The merge screen's skip control: spends a stored skip point to leave the merge sequence at
// once, or with none left earns new ones through a rewarded video (which also performs the
// skip).
#include "engine/core/Component.h"
#include "game/storage/DatabasedVariable.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine

namespace zoofold {

class ZoofoldScene;

class SkipButton final : public engine::Component {
  public:
    static constexpr int PointsFromVideo = 5;
    // Below this stored level the control is hidden.
    static constexpr int FirstLevelWithSkips = 2;

    // The control's action.
    void OnSkipButtonPressed();

    DatabasedVariable<int> skipPoints{"Skips", 3};
    DatabasedVariable<bool> skipEverUsed{"FirstSkipUsed", false};
    engine::Text* SkipText = nullptr;
    engine::GameObject* AddSkipsObject = nullptr;
    engine::GameObject* FingerPointer = nullptr;

    [[nodiscard]] ZoofoldScene* MergeScene() const noexcept { return mergeScene; }

  protected:
    void OnStart() override;

  private:
    void Skip();
    void ShowPoints();

    ZoofoldScene* mergeScene = nullptr;
};

}  // namespace zoofold
