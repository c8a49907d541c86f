#include "engine/media/FfmpegLibraries.h"

#include <dlfcn.h>

#include <array>

namespace engine {

namespace {

// The file names of the libraries this program was built against (their major versions).
#define ZOOFOLD_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)
constexpr std::array<const char*, 4> Libraries{
    ZOOFOLD_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    ZOOFOLD_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    ZOOFOLD_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    ZOOFOLD_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
#undef ZOOFOLD_SONAME

struct Loaded {
    FfmpegLibraries functions;
    std::string error;  // empty when every function was found
};

Loaded Load() {
    Loaded loaded;
    std::array<void*, Libraries.size()> handles{};
    for (std::size_t i = 0; i < Libraries.size(); ++i) {
        // Kept open for the process's life: decoders may run until it ends.
        handles[i] = dlopen(Libraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char* why = dlerror();
            loaded.error = std::string("cannot load ") + Libraries[i] + ": " + (why ? why : "");
            return loaded;
        }
    }
    // Each function is looked up in the libraries opened so far, the last first.
    auto find = [&](const char* name) -> void* {
        for (std::size_t i = handles.size(); i-- > 0;)
            if (void* f = dlsym(handles[i], name)) return f;
        if (loaded.error.empty()) loaded.error = std::string("no function ") + name + " in FFmpeg";
        return nullptr;
    };
    FfmpegLibraries& f = loaded.functions;
#define ZOOFOLD_FFMPEG_FUNCTION(name) f.name = reinterpret_cast<decltype(f.name)>(find(#name));
#include "engine/media/FfmpegFunctions.inc"
#undef ZOOFOLD_FFMPEG_FUNCTION
    return loaded;
}

}  // namespace

const FfmpegLibraries* FfmpegLibraries::Get(std::string& error) {
    static const Loaded loaded = Load();
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}

}  // namespace engine
