#pragma once
// Root of a UI tree drawn over the screen: scales canvas units to screen pixels and orders
// itself against other canvases. A Canvas below another canvas is laid out as a plain rectangle.
#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"

namespace engine {

enum class CanvasScaleMode {
    ConstantPixelSize,    // one canvas unit is `scaleFactor` pixels
    ScaleWithScreenSize,  // scaled from the reference resolution, matching width and/or height
    // Scaled so that the reference resolution fits inside the screen: the canvas is at least
    // the reference size on both axes and grows along the screen's longer side.
    Expand,
};

class Canvas : public Component {
  public:
    CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    glm::vec2 referenceResolution{1080.0f, 1920.0f};
    // 0 matches the width, 1 the height, values between blend them logarithmically.
    float matchWidthOrHeight = 0.5f;
    float scaleFactor = 1.0f;  // for ConstantPixelSize
    // Higher orders draw on top of (and are hit before) lower ones.
    int sortOrder = 0;

    // Screen pixels per canvas unit for the current screen size.
    [[nodiscard]] float ScaleFactor() const;
    // Covers the whole screen, in canvas units.
    [[nodiscard]] RectFrame RootFrame() const;
    // No ancestor has a Canvas.
    [[nodiscard]] bool IsRootCanvas() const;

  protected:
    void OnEnable() override;

  private:
    friend class LayoutRebuilder;
    // The root frame the layout last ran for; unset until it has run since OnEnable.
    bool laidOut_ = false;
    RectFrame laidOutFrame_;
};

}  // namespace engine
