#pragma once
// Follows another object at the offset it had when it started, keeping its own rotation unless
// told otherwise; moves after each frame's updates.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"

namespace zoofold {

class HoverAbove : public engine::Component {
  public:
    engine::Handle<engine::GameObject> hoverTransform;
    bool keepOrientation = true;

  protected:
    void OnStart() override;
    void OnLateUpdate() override;

  private:
    glm::vec3 offset_{0.0f};
    glm::quat rotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace zoofold
