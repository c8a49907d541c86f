#pragma once
// Breaks a text item into lines exactly as the UI's Text lays it out (paragraphs at newlines,
// words at spaces within the width when wrapping), so what is drawn matches what was measured.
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
