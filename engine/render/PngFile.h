#pragma once
// PNG files of RGBA8 pictures (rows from the top): screenshots out, pictures in.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "engine/render/Texture.h"

namespace engine {

class PngFile {
  public:
    // Writes `width` x `height` RGBA8 pixels; creates missing parent folders. False with
    // `error` set when it could not.
    [[nodiscard]] static bool Write(const std::filesystem::path& path, int width, int height,
                                    std::span<const std::uint8_t> rgba, std::string& error);
    // The picture of a PNG file as RGBA8, or nothing when it cannot be read.
    [[nodiscard]] static std::optional<Texture> Read(const std::filesystem::path& path);
};

}  // namespace engine
