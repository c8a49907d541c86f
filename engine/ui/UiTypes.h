#pragma once
// Small value types of the UI layer: screen rectangles, RGBA colours and text anchors.
#include <algorithm>
#include <cmath>

#include <glm/vec2.hpp>

namespace engine {

// An axis-aligned rectangle; in screen pixels with the origin at the bottom left unless noted.
struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    [[nodiscard]] float XMax() const noexcept { return x + width; }
    [[nodiscard]] float YMax() const noexcept { return y + height; }
    [[nodiscard]] glm::vec2 Min() const noexcept { return {x, y}; }
    [[nodiscard]] glm::vec2 Max() const noexcept { return {x + width, y + height}; }
    [[nodiscard]] glm::vec2 Size() const noexcept { return {width, height}; }
    [[nodiscard]] glm::vec2 Center() const noexcept {
        return {x + width * 0.5f, y + height * 0.5f};
    }
    // Inclusive of the lower edges, exclusive of the upper ones, so neighbours never share a point.
    [[nodiscard]] bool Contains(glm::vec2 p) const noexcept {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    // The overlap of two rectangles; empty (zero size) when they do not meet.
    [[nodiscard]] Rect Intersect(const Rect& o) const noexcept {
        const float x0 = std::max(x, o.x);
        const float y0 = std::max(y, o.y);
        const float x1 = std::min(XMax(), o.XMax());
        const float y1 = std::min(YMax(), o.YMax());
        return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    static Rect FromMinMax(glm::vec2 min, glm::vec2 max) noexcept {
        return {std::min(min.x, max.x), std::min(min.y, max.y), std::abs(max.x - min.x),
                std::abs(max.y - min.y)};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Linear RGBA colour, each channel 0..1.
struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;

    static constexpr Color White() noexcept { return {1, 1, 1, 1}; }
    static constexpr Color Black() noexcept { return {0, 0, 0, 1}; }
    static constexpr Color Clear() noexcept { return {0, 0, 0, 0}; }
    [[nodiscard]] constexpr Color WithAlpha(float alpha) const noexcept { return {r, g, b, alpha}; }
    friend constexpr Color operator*(Color p, Color q) noexcept {
        return {p.r * q.r, p.g * q.g, p.b * q.b, p.a * q.a};
    }
    friend constexpr Color operator*(Color p, float s) noexcept {
        return {p.r * s, p.g * s, p.b * s, p.a * s};
    }
    friend bool operator==(const Color&, const Color&) = default;
};

// Where content sits inside a rectangle; rows from the top.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// 0, 0.5 or 1 along x (left to right) for an anchor.
[[nodiscard]] constexpr float AnchorFractionX(TextAnchor a) noexcept {
    return static_cast<float>(static_cast<int>(a) % 3) * 0.5f;
}
// 0, 0.5 or 1 along y measured from the top.
[[nodiscard]] constexpr float AnchorFractionFromTop(TextAnchor a) noexcept {
    return static_cast<float>(static_cast<int>(a) / 3) * 0.5f;
}

}  // namespace engine
