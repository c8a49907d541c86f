#pragma once
// FFmpeg's decoding libraries, opened when the first video is played rather than linked into
// the program: a start then loads neither them nor the many codec libraries they depend on.
// The functions the video player calls, by their own names.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace engine {

struct FfmpegLibraries {
#define ZOOFOLD_FFMPEG_FUNCTION(name) decltype(&::name) name = nullptr;
#include "engine/media/FfmpegFunctions.inc"
#undef ZOOFOLD_FFMPEG_FUNCTION

    // The libraries, opened on the first call (from any thread) and kept for the process's
    // life; null with `error` saying why when they cannot be opened.
    [[nodiscard]] static const FfmpegLibraries* Get(std::string& error);
};

}  // namespace engine
