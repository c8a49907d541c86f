#pragma once
// Shortcuts for building UI trees in code: a canvas, plain rectangles, images, texts, buttons
// with a label, sliders with fill and handle. Every element gets a RectTransform.
#include <string>

#include <glm/vec2.hpp>

#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace engine {

class UiFactory {
  public:
    // A root object with a Canvas (reference 1080 x 1920, match 0.5) and a RectTransform.
    static Canvas& CreateCanvas(Engine& engine, std::string name = "Canvas", int sortOrder = 0);
    // A child rectangle, 100 x 100 at the centre of its parent until placed.
    static RectTransform& CreateRect(GameObject& parent, std::string name);
    static RectTransform& CreateRect(GameObject& parent, std::string name, glm::vec2 anchor,
                                     glm::vec2 position, glm::vec2 size);
    // A child rectangle that fills its parent.
    static RectTransform& CreateStretched(GameObject& parent, std::string name);
    static Image& CreateImage(GameObject& parent, std::string name, Color color = Color::White());
    static Text& CreateText(GameObject& parent, std::string name, std::string text,
                            float fontSize = 36.0f);
    // An Image with a Button; a non-empty label adds a stretched child "Label" Text that is not
    // a raycast target.
    static Button& CreateButton(GameObject& parent, std::string name, std::string label = {});
    // Background, "Fill Area/Fill" and "Handle Slide Area/Handle", left to right, 0..1.
    static Slider& CreateSlider(GameObject& parent, std::string name);
};

}  // namespace engine
