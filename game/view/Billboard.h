#pragma once
// Keeps an object facing the way a camera looks: the given camera, or the main camera (looked
// up once), after each frame's updates.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/scene/Camera.h"

namespace zoofold {

class Billboard : public engine::Component {
  public:
    bool specifyCamera = false;
    engine::Handle<engine::Camera> overrideCamera;
    // The camera followed; resolved on first use.
    engine::Handle<engine::Camera> cam;

  protected:
    void OnLateUpdate() override;

  private:
    bool looked_ = false;
};

}  // namespace zoofold
