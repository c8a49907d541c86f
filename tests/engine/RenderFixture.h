#pragma once
// An engine with an offscreen SDL renderer drawing every frame, a canvas whose units are screen
// pixels, and helpers that read the drawn frame back as pixel statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/RenderHost.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/ui/UiFactory.h"
#include "tests/support/EngineFixture.h"

namespace render_testing {

// Pixels that passed a test: how many and their bounding box (columns, rows from the top).
struct PixelSet {
    int count = 0;
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    double sumX = 0, sumY = 0;

    [[nodiscard]] int Width() const { return count ? maxX - minX + 1 : 0; }
    [[nodiscard]] int Height() const { return count ? maxY - minY + 1 : 0; }
    [[nodiscard]] double CentreX() const { return count ? sumX / count : 0; }
    [[nodiscard]] double CentreY() const { return count ? sumY / count : 0; }
};

[[nodiscard]] inline bool Near(const engine::Color& c, const engine::Color& expected,
                               float tolerance = 2.5f / 255.0f) {
    return std::abs(c.r - expected.r) <= tolerance && std::abs(c.g - expected.g) <= tolerance &&
           std::abs(c.b - expected.b) <= tolerance;
}

class RenderFixture : public testing_support::EngineFixture {
  public:
    static constexpr int Width = 200;
    static constexpr int Height = 160;

    void SetUp() override {
        EngineFixture::SetUp();
        std::string error;
        renderer = engine::SdlRenderer::Create(E(), Width, Height, error);
        ASSERT_NE(renderer, nullptr) << error;
        engine::RenderHost::Of(E()).SetRenderer(renderer.get());
    }
    void TearDown() override {
        renderer.reset();
        EngineFixture::TearDown();
    }

    // A root canvas drawing one pixel per unit.
    engine::Canvas& PixelCanvas(int sortOrder = 0) {
        engine::Canvas& c = engine::UiFactory::CreateCanvas(E(), "Canvas", sortOrder);
        c.scaleMode = engine::CanvasScaleMode::ConstantPixelSize;
        c.scaleFactor = 1.0f;
        return c;
    }
    // Puts the component's rectangle at `r` (screen pixels, origin bottom left).
    static void Place(engine::Component& c, const engine::Rect& r) {
        c.Owner().GetComponent<engine::RectTransform>()->Place({0, 0}, {r.x, r.y},
                                                               {r.width, r.height});
    }
    engine::Image& Box(engine::GameObject& parent, const std::string& name, const engine::Rect& r,
                       engine::Color color) {
        engine::Image& image = engine::UiFactory::CreateImage(parent, name, color);
        Place(image, r);
        return image;
    }

    // Runs a frame and keeps what was drawn.
    void Draw() {
        Frames(1);
        pixels = renderer->ReadPixels();
        ASSERT_EQ(pixels.size(),
                  static_cast<std::size_t>(renderer->Width() * renderer->Height() * 4));
    }
    [[nodiscard]] engine::Color At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * renderer->Width() + x) * 4;
        return {pixels[i] / 255.0f, pixels[i + 1] / 255.0f, pixels[i + 2] / 255.0f,
                pixels[i + 3] / 255.0f};
    }
    [[nodiscard]] PixelSet Where(const std::function<bool(engine::Color)>& test) const {
        PixelSet s;
        for (int y = 0; y < renderer->Height(); ++y) {
            for (int x = 0; x < renderer->Width(); ++x) {
                if (!test(At(x, y))) continue;
                ++s.count;
                s.minX = std::min(s.minX, x);
                s.maxX = std::max(s.maxX, x);
                s.minY = std::min(s.minY, y);
                s.maxY = std::max(s.maxY, y);
                s.sumX += x;
                s.sumY += y;
            }
        }
        return s;
    }
    [[nodiscard]] PixelSet WhereColor(engine::Color c, float tolerance = 2.5f / 255.0f) const {
        return Where([&](engine::Color p) { return Near(p, c, tolerance); });
    }
    // The screen point (origin bottom left) at the centre of a drawn pixel.
    [[nodiscard]] glm::vec2 PointOf(double x, double y) const {
        return {static_cast<float>(x) + 0.5f, static_cast<float>(renderer->Height() - y) - 0.5f};
    }

    std::unique_ptr<engine::SdlRenderer> renderer;
    std::vector<std::uint8_t> pixels;
};

}  // namespace render_testing
