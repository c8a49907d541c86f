#pragma once
// A texture the UI and the renderer share: RGBA8 pixels in rows from the top, or the id of a
// render target a camera draws into.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes; empty for a render target
    std::string renderTarget;          // non-empty: drawn by a camera, pixels live in the renderer
    // Raised by whoever changes the pixels of a texture already handed out (on the main thread,
    // between frames), so that renderers show the new ones.
    std::uint64_t version = 0;

    [[nodiscard]] bool IsRenderTarget() const noexcept { return !renderTarget.empty(); }
    // A solid texture of one RGBA colour.
    [[nodiscard]] static Texture Solid(int width, int height, std::uint8_t r, std::uint8_t g,
                                       std::uint8_t b, std::uint8_t a = 255) {
        Texture t;
        t.width = width;
        t.height = height;
        t.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        for (int i = 0; i < width * height; ++i) t.pixels.insert(t.pixels.end(), {r, g, b, a});
        return t;
    }
};

}  // namespace engine
