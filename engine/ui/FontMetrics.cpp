/*
 * Estimates text width from the code point count and holds the measure an engine uses.
 */
#include "engine/ui/FontMetrics.h"

#include "engine/core/Engine.h"

namespace engine {

std::size_t CodePointCount(std::string_view text) noexcept {
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

float FixedFontMetrics::LineWidth(std::string_view line, float size, bool bold) const {
    // Four code points at size 10 measure 22, or 24 in bold.
    return static_cast<float>(CodePointCount(line)) * size * (bold ? 0.6f : 0.55f);
}

FontMetricsHost& FontMetricsHost::Of(Engine& engine) {
    return engine.State<FontMetricsHost>();
}

void FontMetricsHost::SetMetrics(std::shared_ptr<const IFontMetrics> metrics) {
    // Keeps metrics_ non-null, which Metrics() relies on when it dereferences it.
    metrics_ = metrics ? std::move(metrics) : std::make_shared<FixedFontMetrics>();
}

}  // namespace engine
