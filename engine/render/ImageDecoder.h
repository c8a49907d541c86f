#pragma once
// Decodes PNG and JPEG images into RGBA8 pixels (rows from the top).
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/render/Texture.h"

namespace engine {

class ImageDecoder {
  public:
    // The picture, or nothing with `error` saying why the bytes are not a PNG or JPEG image.
    [[nodiscard]] static std::optional<Texture> Decode(std::span<const std::uint8_t> bytes,
                                                       std::string& error);
};

}  // namespace engine
