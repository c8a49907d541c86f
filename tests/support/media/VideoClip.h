#pragma once
// Writes small MP4 clips of solid-colour frames for tests (MPEG-4 part 2 at high quality, so a
// decoded frame keeps its colour within a few levels).
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace testing_support {

using Rgb = std::array<std::uint8_t, 3>;

struct VideoClipSpec {
    int width = 32;
    int height = 32;
    int fps = 10;
    std::vector<Rgb> frames;  // one colour per frame
    // Noise over the colour, different in every frame: a clip that is costly to decode.
    bool noise = false;
};

// Throws std::runtime_error when the clip cannot be written.
void WriteVideoClip(const std::filesystem::path& file, const VideoClipSpec& spec);

// Distinct colours, one per frame, for `count` frames.
[[nodiscard]] std::vector<Rgb> DistinctColours(int count);

}  // namespace testing_support
