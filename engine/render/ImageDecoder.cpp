/*
 * Turns PNG or JPEG bytes in memory into an RGBA8 texture through stb_image. Empty, oversized and
 * foreign input is turned away before stb sees it, and a failure fills `error`, which success
 * leaves untouched.
 */
#include "engine/render/ImageDecoder.h"

#include <stb_image.h>

#include <limits>

namespace engine {

std::optional<Texture> ImageDecoder::Decode(std::span<const std::uint8_t> bytes,
                                            std::string& error) {
    if (bytes.empty()) {
        error = "no data";
        return std::nullopt;
    }
    // stb takes the length as an int, so a longer buffer would be cut by the cast below.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        error = "too large";
        return std::nullopt;
    }
    // Only the two formats the asset service promises; stb would take others too.
    const bool png = bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
                     bytes[3] == 'G';
    const bool jpeg = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
    if (!png && !jpeg) {
        error = "neither PNG nor JPEG";
        return std::nullopt;
    }
    int width = 0, height = 0, channels = 0;
    // The last argument asks for four channels whatever the file holds, which the size computed
    // below relies on.
    unsigned char* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()),
                                                &width, &height, &channels, 4);
    if (!data) {
        const char* reason = stbi_failure_reason();
        error = reason ? reason : "cannot be decoded";
        return std::nullopt;
    }
    Texture texture;
    texture.width = width;
    texture.height = height;
    texture.pixels.assign(
        data, data + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // The texture has its own copy by now.
    stbi_image_free(data);
    return texture;
}

}  // namespace engine
