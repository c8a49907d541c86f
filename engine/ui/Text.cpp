/*
 * Measures a string with the engine's font metrics and emits it as a single draw item. Line breaks
 * come from TextLayout, both for the preferred height and for testing a best-fit size. Fitting
 * works in the frame's unscaled units, and only the resolved size is scaled for drawing.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/FontMetrics.h"
#include "engine/ui/TextLayout.h"

namespace engine {

const IFontMetrics& Text::Metrics() const {
    return FontMetricsHost::Of(GetEngine()).Metrics();
}

std::vector<std::string> Text::Lines(float width, float size) const {
    return TextLayout::BreakLines(text, width, size, bold, wrap, Metrics());
}

float Text::PreferredWidth() const {
    const IFontMetrics& m = Metrics();
    float widest = 0;
    std::string_view rest = text;
    for (;;) {
        const auto nl = rest.find('\n');
        widest = std::max(widest, m.LineWidth(rest.substr(0, nl), fontSize, bold));
        if (nl == std::string_view::npos) break;
        rest = rest.substr(nl + 1);
    }
    return widest;
}

float Text::PreferredHeight(float width) const {
    return static_cast<float>(Lines(width, fontSize).size()) * Metrics().LineHeight(fontSize);
}

bool Text::Fits(glm::vec2 size, float trySize) const {
    const IFontMetrics& m = Metrics();
    const auto lines = Lines(size.x, trySize);
    // The small tolerance keeps float rounding from rejecting an exact fit.
    if (static_cast<float>(lines.size()) * m.LineHeight(trySize) > size.y + 1e-3f) return false;
    // Width is checked even when wrapping, because a single long word is never split.
    for (const auto& l : lines)
        if (m.LineWidth(l, trySize, bold) > size.x + 1e-3f) return false;
    return true;
}

float Text::ResolvedFontSize(glm::vec2 size) const {
    if (!bestFit) return fontSize;
    const float lo = std::max(1.0f, std::floor(minSize));
    // Counting down makes the first fit the largest. With minSize 10.5 and maxSize 13.9 it tries
    // 13, 12 and 11, then returns 10 untested.
    for (float s = std::floor(std::max(maxSize, lo)); s > lo; s -= 1.0f)
        if (Fits(size, s)) return s;
    return lo;
}

void Text::Populate(const UiDrawContext& ctx, std::vector<UiItem>& out) const {
    if (text.empty()) return;
    UiItem item;
    item.kind = UiItemKind::Text;
    item.rect = ctx.rect;
    item.color = DrawColor(ctx.alpha);
    item.clipped = ctx.clipped;
    item.clip = ctx.clip;
    item.source = &Owner();
    item.text = text;
    // A size of 20 at scale 2 becomes 40; the absolute value keeps it positive under a mirrored
    // scale.
    item.fontSize = ResolvedFontSize(ctx.frame.size) * std::abs(ctx.frame.scale.y);
    item.alignment = alignment;
    item.bold = bold;
    item.wrap = wrap;
    out.push_back(std::move(item));
}

}  // namespace engine
