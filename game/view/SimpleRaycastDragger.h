#pragma once
// Drags along the scene: while the pointer is held (from a press not over UI), a ray from the
// main camera through the pointer finds a point on the masked colliders; the callbacks hear it
// and, optionally, this object moves there.
#include <functional>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/scene/Physics.h"

namespace zoofold {

class SimpleRaycastDragger : public engine::Component {
  public:
    static constexpr float MaxDistance = 100.0f;

    std::function<void()> onDragBegin = [] {};
    std::function<void()> onDragFinish = [] {};
    std::function<void(glm::vec3)> onDrag = [](glm::vec3) {};
    int raycastMask = engine::Physics::AllLayers;
    bool moveThisTransform = false;
    glm::vec3 positionOffset{0.0f};

    [[nodiscard]] bool Dragging() const noexcept { return dragging_; }

  protected:
    void OnUpdate() override;

  private:
    bool dragging_ = false;
};

}  // namespace zoofold
