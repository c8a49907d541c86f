#pragma once
// Measures text for layout. The fixed metric needs no font; a renderer with real fonts installs
// its own measure per engine.
#include <memory>
#include <string_view>

namespace engine {

class Engine;

class IFontMetrics {
  public:
    virtual ~IFontMetrics() = default;
    // Width of one line of UTF-8 text at `size`, in the same units as the size.
    [[nodiscard]] virtual float LineWidth(std::string_view line, float size, bool bold) const = 0;
    // Distance between the baselines of two lines.
    [[nodiscard]] virtual float LineHeight(float size) const = 0;
};

// Every code point 0.55 x size wide (bold 0.6 x), lines 1.2 x size apart.
class FixedFontMetrics final : public IFontMetrics {
  public:
    [[nodiscard]] float LineWidth(std::string_view line, float size, bool bold) const override;
    [[nodiscard]] float LineHeight(float size) const override { return size * 1.2f; }
};

// Number of code points in UTF-8 text (continuation bytes are not counted).
[[nodiscard]] std::size_t CodePointCount(std::string_view text) noexcept;

// The engine's text measure: the fixed metric until one is installed.
class FontMetricsHost {
  public:
    [[nodiscard]] static FontMetricsHost& Of(Engine& engine);
    [[nodiscard]] const IFontMetrics& Metrics() const noexcept { return *metrics_; }
    // Null restores the fixed metric.
    void SetMetrics(std::shared_ptr<const IFontMetrics> metrics);

  private:
    std::shared_ptr<const IFontMetrics> metrics_ = std::make_shared<FixedFontMetrics>();
};

}  // namespace engine
