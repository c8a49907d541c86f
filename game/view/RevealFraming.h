#pragma once
// Moves its camera, as the UI over the stage appears, so that the viewer's model stands inside
// the part of the screen that UI leaves free; blended in over `blendTime` from wherever the
// camera's own animation has it. Runs after the animators, so it has the last word.
#include <limits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/scene/Camera.h"
#include "engine/ui/RectTransform.h"
#include "game/view/AnimalModelViewer.h"

namespace zoofold {

class RevealFraming : public engine::Component {
  public:
    engine::Handle<engine::Camera> camera;
    engine::Handle<AnimalModelViewer> viewer;
    // The UI that covers the stage once shown (the active ones count).
    std::vector<engine::Handle<engine::RectTransform>> uiCover;
    float blendTime = 0.6f;
    // The camera stays at or above this world height (the ground under the model): from lower
    // down, the ground in front of it would fall inside the near clip and show the background.
    float lowestHeight = std::numeric_limits<float>::lowest();

  protected:
    void OnLateUpdate() override;

  private:
    engine::Handle<engine::GameObject> measured_;
    glm::vec3 centre_{0.0f};
    float radius_ = 0.0f;
    float weight_ = 0.0f;
};

}  // namespace zoofold
