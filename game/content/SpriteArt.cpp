#include "game/content/SpriteArt.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "engine/core/ThreadPriority.h"
#include "engine/render/TextureLibrary.h"
#include "game/content/ContentKit.h"

namespace zoofold::content {

namespace {

using engine::Color;
using glm::vec2;

// Signed distance from `p` to a rounded box of half size `half` (negative inside).
float RoundedBox(vec2 p, vec2 half, float radius) {
    const vec2 q = glm::abs(p) - half + vec2(radius);
    return glm::length(glm::max(q, vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float Circle(vec2 p, float radius) {
    return glm::length(p) - radius;
}

// Distance to the triangle a, b, c (negative inside).
float Triangle(vec2 p, vec2 a, vec2 b, vec2 c) {
    auto edge = [&](vec2 e0, vec2 e1) {
        const vec2 e = e1 - e0;
        const vec2 w = p - e0;
        const vec2 proj = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        const float side = e.x * w.y - e.y * w.x;
        return std::pair{glm::dot(proj, proj), side};
    };
    const auto [d0, s0] = edge(a, b);
    const auto [d1, s1] = edge(b, c);
    const auto [d2, s2] = edge(c, a);
    const float d = std::sqrt(std::min({d0, d1, d2}));
    const bool inside = (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
    return inside ? -d : d;
}

// One layer of a picture: a shape by its distance, filled with a colour that may vary down it
// (a function of the row's y).
struct Layer {
    std::function<float(vec2)> distance;
    std::function<Color(float)> colour;
};

std::function<Color(float)> Solid(Color c) {
    return [c](float) { return c; };
}
// Lighter at the top, darker at the bottom; `uv.y` runs 0 at the top to 1 at the bottom.
std::function<Color(float)> Gradient(Color top, Color bottom, float height) {
    return [=](float y) {
        const float t = std::clamp(y / height + 0.5f, 0.0f, 1.0f);
        return Color{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                     top.b + (bottom.b - top.b) * t, top.a + (bottom.a - top.a) * t};
    };
}

std::uint8_t Byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Paints the layers over a transparent picture of t's size, in pixel units centred on it,
// y downwards, with one pixel of antialiasing.
//
// Every layer's distance is a true distance: a step of k pixels changes it by at most k. So one
// value far from the edge tells how many pixels to its right the layer stays wholly outside
// (cover 0) or wholly inside (cover 1), and those are not evaluated again. Under an opaque layer
// that covers a pixel wholly, the layers beneath cannot show: such a pixel is that layer's
// colour. Both give the pixels that blending every layer at every pixel gives.
void Paint(engine::Texture& t, const std::vector<Layer>& layers) {
    const int width = t.width;
    const int height = t.height;
    t.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    // More than the rounding error of any distance here.
    constexpr float Slack = 1.0f / 64.0f;
    const std::size_t n = layers.size();
    struct Known {
        int until = 0;  // the cover is `cover` for the pixels of the row before this column
        float cover = 0;
    };
    std::vector<Known> known(n);
    std::vector<float> covers(n);
    std::vector<Color> colours(n);                      // of the row
    std::vector<std::array<std::uint8_t, 4>> solid(n);  // the pixel where the layer alone shows
    for (int y = 0; y < height; ++y) {
        const float py = static_cast<float>(y) + 0.5f - static_cast<float>(height) * 0.5f;
        for (std::size_t i = 0; i < n; ++i) {
            known[i] = {};
            colours[i] = layers[i].colour(py);
            solid[i] = {Byte(colours[i].r), Byte(colours[i].g), Byte(colours[i].b), Byte(1.0f)};
        }
        std::uint8_t* px =
            &t.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4];
        for (int x = 0; x < width; ++x, px += 4) {
            const vec2 p{static_cast<float>(x) + 0.5f - static_cast<float>(width) * 0.5f, py};
            // From the top down to the first opaque layer that covers the pixel wholly.
            std::size_t bottom = 0;
            bool alone = true;  // nothing above that layer covers the pixel at all
            for (std::size_t i = n; i-- > 0;) {
                Known& k = known[i];
                if (x < k.until) {
                    covers[i] = k.cover;
                } else {
                    const float d = layers[i].distance(p);
                    covers[i] = std::clamp(0.5f - d, 0.0f, 1.0f);
                    const float far = std::abs(d) - 0.5f - Slack;
                    if (far >= 1.0f) k = {x + 1 + static_cast<int>(far), d > 0 ? 0.0f : 1.0f};
                }
                if (covers[i] >= 1.0f && colours[i].a >= 1.0f) {
                    bottom = i;
                    break;
                }
                if (covers[i] > 0) alone = false;
            }
            if (alone && covers[bottom] >= 1.0f && colours[bottom].a >= 1.0f) {
                // So it stays for as long as what is known of these layers holds.
                int end = width;
                for (std::size_t i = bottom; i < n; ++i) end = std::min(end, known[i].until);
                end = std::max(end, x + 1);
                for (; x < end; ++x, px += 4) std::memcpy(px, solid[bottom].data(), 4);
                --x;
                px -= 4;
                continue;
            }
            float r = 0, g = 0, b = 0, a = 0;  // premultiplied
            for (std::size_t i = bottom; i < n; ++i) {
                const float cover = covers[i];
                if (cover <= 0) continue;
                const Color& c = colours[i];
                const float ca = c.a * cover;
                r = c.r * ca + r * (1 - ca);
                g = c.g * ca + g * (1 - ca);
                b = c.b * ca + b * (1 - ca);
                a = ca + a * (1 - ca);
            }
            const float inv = a > 0 ? 1.0f / a : 0.0f;
            px[0] = Byte(r * inv);
            px[1] = Byte(g * inv);
            px[2] = Byte(b * inv);
            px[3] = Byte(a);
        }
    }
}

// A rounded card with a soft edge line: fill, then the fill inset by the border width.
std::vector<Layer> Card(int w, int h, float radius, float border, Color edge, Color top,
                        Color bottom) {
    const vec2 half{static_cast<float>(w) * 0.5f - 1.0f, static_cast<float>(h) * 0.5f - 1.0f};
    return {{[=](vec2 p) { return RoundedBox(p, half, radius); }, Solid(edge)},
            {[=](vec2 p) {
                 return RoundedBox(p, half - vec2(border), std::max(1.0f, radius - border));
             },
             Gradient(top, bottom, static_cast<float>(h))}};
}

constexpr Color Rgb(int r, int g, int b, int a = 255) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
            static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f};
}

std::vector<Layer> Chevron(float size, bool pointsLeft) {
    const float s = pointsLeft ? -1.0f : 1.0f;
    return {{[=](vec2 p) {
                 p.x *= s;
                 const float upper = Triangle(p, {-size * 0.3f, -size * 0.45f}, {size * 0.35f, 0},
                                              {-size * 0.05f, 0});
                 const float lower = Triangle(p, {-size * 0.05f, 0}, {size * 0.35f, 0},
                                              {-size * 0.3f, size * 0.45f});
                 return std::min(upper, lower) - size * 0.04f;
             },
             Solid(Rgb(70, 70, 82))}};
}

}  // namespace

void RegisterSpriteArt(engine::Engine& engine) {
    auto& library = engine::TextureLibrary::Of(engine);
    // Painting needs nothing but its layers: the pictures are listed first and painted on
    // other threads while the start goes on; whoever first looks one up waits for them (the
    // first frame, at the latest).
    struct Order {
        const char* id;
        std::vector<Layer> layers;
        std::shared_ptr<engine::Texture> picture;  // its size set, its pixels painted
    };
    auto painted = std::make_shared<std::vector<Order>>();
    auto add = [&](const char* id, int w, int h, std::vector<Layer> layers) {
        if (library.Find(id)) return;
        auto picture = std::make_shared<engine::Texture>();
        picture->name = id;
        picture->width = w;
        picture->height = h;
        painted->push_back({id, std::move(layers), std::move(picture)});
    };
    const Color edge = Rgb(214, 208, 196);
    add(sprites::Panel, 256, 256,
        Card(256, 256, 26, 3, edge, Rgb(255, 255, 255), Rgb(250, 248, 244)));
    add(sprites::Button, 256, 96,
        Card(256, 96, 30, 3, edge, Rgb(255, 255, 255), Rgb(238, 236, 230)));
    // The selected tab: filled with the accent colour, so it reads as selected at a glance.
    add(sprites::ButtonSelected, 256, 96,
        Card(256, 96, 30, 5, Rgb(196, 104, 20), Rgb(255, 184, 92), Rgb(246, 142, 44)));
    add(sprites::Merge, 256, 96,
        Card(256, 96, 30, 3, Rgb(214, 120, 30), Rgb(255, 190, 90), Rgb(245, 140, 40)));
    add(sprites::MergeAgain, 256, 96,
        Card(256, 96, 30, 3, Rgb(60, 130, 180), Rgb(140, 200, 240), Rgb(80, 160, 215)));
    add(sprites::AnimalBase, 128, 128,
        Card(128, 128, 18, 3, Rgb(226, 206, 170), Rgb(255, 250, 236), Rgb(246, 230, 196)));
    add(sprites::AnimalHybrid, 128, 128,
        Card(128, 128, 18, 3, Rgb(170, 160, 226), Rgb(246, 242, 255), Rgb(214, 206, 250)));
    add(sprites::AnimalLocked, 128, 128,
        Card(128, 128, 18, 3, Rgb(190, 188, 184), Rgb(226, 224, 220), Rgb(206, 204, 200)));
    add(sprites::AnimalVideo, 128, 128,
        Card(128, 128, 18, 3, Rgb(230, 180, 60), Rgb(255, 244, 200), Rgb(252, 216, 130)));
    // The selection outline: a ring, white so the image colour tints it.
    add(sprites::Outline, 128, 128,
        {{[](vec2 p) { return std::abs(RoundedBox(p, vec2(60), 18)) - 3.5f; },
          Solid(Rgb(255, 255, 255))}});
    // The video badge: a red disc with a white play triangle.
    add(sprites::VideoBadge, 64, 64,
        {{[](vec2 p) { return Circle(p, 30); }, Solid(Rgb(255, 255, 255))},
         {[](vec2 p) { return Circle(p, 27); }, Gradient(Rgb(250, 80, 70), Rgb(214, 40, 40), 64)},
         {[](vec2 p) {
              return Triangle(p, {-8, -13}, {14, 0}, {-8, 13}) - 1.5f;
          },
          Solid(Rgb(255, 255, 255))}});
    // The pointing hint: a round fingertip with a ring, in the accent colour.
    add(sprites::Finger, 64, 64,
        {{[](vec2 p) { return std::abs(Circle(p, 26)) - 3; }, Solid(Rgb(250, 160, 50, 200))},
         {[](vec2 p) { return Circle(p, 14); }, Solid(Rgb(250, 160, 50))}});
    // Run: two forward chevrons; fly: a wing; show and hide: chevrons.
    add(sprites::Run, 64, 64,
        {{[](vec2 p) {
              const auto one = [](vec2 q) { return Triangle(q, {-6, -14}, {8, 0}, {-6, 14}); };
              return std::min(one(p + vec2(8, 0)), one(p - vec2(8, 0))) - 1.0f;
          },
          Solid(Rgb(70, 70, 82))}});
    add(sprites::Fly, 64, 64,
        {{[](vec2 p) {
              const float wing =
                  std::max(Circle(p - vec2(0, 10), 24), -Circle(p - vec2(0, 20), 22));
              return std::min(wing, Circle(p - vec2(0, -2), 5));
          },
          Solid(Rgb(70, 70, 82))}});
    add(sprites::Show, 64, 64, Chevron(48, false));
    add(sprites::Hide, 64, 64, Chevron(48, true));
    if (painted->empty()) return;
    // One thread per core but the one the start runs on, at least one and at most three (more
    // cost about what they would save).
    const int threads = std::clamp(engine::UsableCores() - 1, 1, 3);
    const std::shared_future<void> ready =
        std::async(std::launch::async, [painted, threads] {
            std::atomic<std::size_t> next{0};
            auto paint = [&] {
                for (std::size_t i = next++; i < painted->size(); i = next++) {
                    Order& o = (*painted)[i];
                    Paint(*o.picture, o.layers);
                }
            };
            std::vector<std::future<void>> helpers;
            for (int i = 1; i < threads; ++i)
                helpers.push_back(std::async(std::launch::async, paint));
            paint();
            for (std::future<void>& h : helpers) h.get();
        }).share();
    for (const Order& o : *painted) library.RegisterLater(o.id, o.picture, ready);
}

}  // namespace zoofold::content
