#pragma once
// A text label: UTF-8 string, font size in canvas units, colour, alignment, bold, word wrap and
// an optional best fit that shrinks the size until the text fits its rectangle.
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/ui/Graphic.h"

namespace engine {

class IFontMetrics;

class Text : public Graphic {
  public:
    Text() { color = Color{0.196f, 0.196f, 0.196f, 1.0f}; }

    std::string text;
    float fontSize = 36.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool bold = false;
    // Breaks lines at spaces to stay inside the rectangle's width.
    bool wrap = true;
    bool bestFit = false;
    float minSize = 10.0f;
    float maxSize = 40.0f;

    // Lines of `text` laid out at `size` within `width` (when wrapping).
    [[nodiscard]] std::vector<std::string> Lines(float width, float size) const;
    // Width of the widest line at fontSize, without wrapping.
    [[nodiscard]] float PreferredWidth() const;
    // Height of all lines at fontSize wrapped within `width`.
    [[nodiscard]] float PreferredHeight(float width) const;
    // fontSize, or with best fit the largest whole size in [minSize, maxSize] whose lines fit
    // `size` (minSize when none does).
    [[nodiscard]] float ResolvedFontSize(glm::vec2 size) const;

    void Populate(const UiDrawContext& context, std::vector<UiItem>& out) const override;

  private:
    [[nodiscard]] const IFontMetrics& Metrics() const;
    [[nodiscard]] bool Fits(glm::vec2 size, float fontSizeToTry) const;
};

}  // namespace engine
