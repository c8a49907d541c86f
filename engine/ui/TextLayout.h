#pragma once
// Breaks a text into lines (paragraphs at newlines, words at spaces within the width when
// wrapping); the UI's Text and the renderer both use it, so what is drawn is what was measured.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class IFontMetrics;

class TextLayout {
  public:
    [[nodiscard]] static std::vector<std::string> BreakLines(std::string_view text, float width,
                                                             float size, bool bold, bool wrap,
                                                             const IFontMetrics& metrics);
};

}  // namespace engine
