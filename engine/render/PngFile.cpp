/*
 * Saves RGBA8 pixels as a PNG and loads images into a Texture through stb, reporting failure by
 * message when writing and by an empty optional when reading.
 */
#include "engine/render/PngFile.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace engine {

bool PngFile::Write(const std::filesystem::path& path, int width, int height,
                    std::span<const std::uint8_t> rgba, std::string& error) {
    // The sign test comes first because a negative size would wrap in the casts; a 2 x 3 picture
    // must hold exactly 24 bytes.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        error = "no picture to write";
        return false;
    }
    std::error_code ec;
    // An existing directory leaves `ec` clear, so only real failures return below.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        error = path.parent_path().string() + ": " + ec.message();
        return false;
    }
    if (stbi_write_png(path.string().c_str(), width, height, 4, rgba.data(), width * 4) == 0) {
        error = path.string() + ": cannot be written";
        return false;
    }
    return true;
}

std::optional<Texture> PngFile::Read(const std::filesystem::path& path) {
    int w = 0, h = 0, channels = 0;
    // The final 4 makes stb expand to RGBA, whatever channel count the file has.
    unsigned char* data = stbi_load(path.string().c_str(), &w, &h, &channels, 4);
    if (!data) return std::nullopt;
    Texture t;
    t.name = path.stem().string();
    t.width = w;
    t.height = h;
    t.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
    return t;
}

}  // namespace engine
