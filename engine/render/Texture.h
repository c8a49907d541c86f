#pragma once
// A texture the UI and the renderer share: RGBA8 pixels in rows from the top, or the id of a
// render target a camera draws into.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Pixel formats a texture can be created with; a decoded image always holds RGBA8 pixels.
enum class TextureFormat : std::int32_t {
    Alpha8 = 1,
    RGB24 = 3,
    RGBA32 = 4,
    ETC2_RGBA8 = 47,
    RG32 = 72,
};

[[nodiscard]] constexpr std::string_view ToString(TextureFormat format) noexcept {
    switch (format) {
        case TextureFormat::Alpha8:
            return "Alpha8";
        case TextureFormat::RGB24:
            return "RGB24";
        case TextureFormat::RGBA32:
            return "RGBA32";
        case TextureFormat::ETC2_RGBA8:
            return "ETC2_RGBA8";
        case TextureFormat::RG32:
            return "RG32";
    }
    return "Unknown";
}

// Whether this device creates textures of the format as they stand (compressed ones it does not).
[[nodiscard]] constexpr bool SupportsTextureFormat(TextureFormat format) noexcept {
    return format != TextureFormat::ETC2_RGBA8;
}

// Requests every mip level.
inline constexpr int AllMipLevels = -1;

struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes; empty for a render target
    std::string renderTarget;          // non-empty: drawn by a camera, pixels live in the renderer
    TextureFormat format = TextureFormat::RGBA32;  // the format it was created with
    int mipCount = 1;
    bool linear = false;  // linear data, not sRGB
    // Raised by whoever changes the pixels of a texture already handed out (on the main thread,
    // between frames), so that renderers show the new ones.
    std::uint64_t version = 0;
    // Clear everywhere, holding no pixels: a picture handed out before it is drawn. Renderers
    // draw nothing for it.
    bool transparent = false;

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
