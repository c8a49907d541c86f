#pragma once
// Slides a panel between a shown and a hidden place, fast at first and slower near the end
// (never below a tenth of full speed), and shows the matching show or hide icon. The places are
// anchored positions of rectangles in the mover's parent.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace zoofold {

class MenuShowHide : public engine::Component {
  public:
    bool Show = false;
    engine::Handle<engine::RectTransform> ShowPosition;
    engine::Handle<engine::RectTransform> HidePosition;
    engine::Handle<engine::RectTransform> mover;
    float MoveSpeed = 10.0f;  // canvas units per second at full speed
    engine::Handle<engine::Image> showImage;
    engine::Handle<engine::Image> hideImage;

    void Toggle() { Show = !Show; }

  protected:
    void OnUpdate() override;
};

}  // namespace zoofold
