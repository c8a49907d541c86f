/*
 * Cuts text into paragraphs at newlines and, when wrapping, fills each line with words until the
 * next would exceed the width. Each paragraph gives at least one line, so empty text yields one
 * empty line and a trailing newline adds another.
 */
#include "engine/ui/TextLayout.h"

#include "engine/ui/FontMetrics.h"

namespace engine {

std::vector<std::string> TextLayout::BreakLines(std::string_view text, float width, float size,
                                                bool bold, bool wrap, const IFontMetrics& metrics) {
    std::vector<std::string> lines;
    std::string_view rest = text;
    for (;;) {
        const auto nl = rest.find('\n');
        const std::string_view paragraph = rest.substr(0, nl);
        if (!wrap) {
            lines.emplace_back(paragraph);
        } else {
            // The first word of a line stays on it even when it alone is too wide.
            std::string line;
            std::size_t pos = 0;
            bool any = false;
            // Reaching pos == size lets an empty paragraph or a trailing space produce an empty
            // word.
            while (pos <= paragraph.size()) {
                auto space = paragraph.find(' ', pos);
                if (space == std::string_view::npos) space = paragraph.size();
                const std::string_view word = paragraph.substr(pos, space - pos);
                std::string candidate = any ? line + " " + std::string(word) : std::string(word);
                // At 10 units per character and width 50, "aa bb cc" keeps "aa bb" (exactly 50)
                // and moves "cc" down.
                if (any && metrics.LineWidth(candidate, size, bold) > width) {
                    lines.push_back(std::move(line));
                    line = std::string(word);
                } else {
                    line = std::move(candidate);
                }
                any = true;
                pos = space + 1;
            }
            lines.push_back(std::move(line));
        }
        if (nl == std::string_view::npos) break;
        rest = rest.substr(nl + 1);
    }
    return lines;
}

}  // namespace engine
