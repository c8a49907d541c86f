/*
 * Finds a regular and a bold face on the system, maps the files into memory, and opens them
 * through SDL_ttf at whatever pixel size is asked for. Load does the finding and starts SDL_ttf;
 * At then opens a face on demand and keeps it in a table by size and weight. The metrics class
 * shares the same faces but measures at one reference size, storing widths per unit of size and
 * multiplying them up. Open fonts read straight from the mapped files, so the mappings have to
 * outlive them.
 */
#include "engine/render/sdl/TtfFonts.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace engine {

namespace {

// The first candidate that reads as a file.
std::filesystem::path FindFace(bool bold, TtfFonts::MappedFile& bytes) {
    for (const auto& path : TtfFonts::CandidatePaths(bold)) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        // An unreadable or empty file leaves the mapping empty, and the search moves on to the
        // next candidate.
        bytes = TtfFonts::MappedFile(path);
        if (!bytes.Empty()) return path;
    }
    return {};
}

}  // namespace

// Mapped rather than read: a face is close to a megabyte, and most of it is never looked at.
TtfFonts::MappedFile::MappedFile(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        void* p =
            mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            data_ = static_cast<const unsigned char*>(p);
            size_ = static_cast<std::size_t>(st.st_size);
        }
    }
    // The mapping stays valid after its descriptor is closed.
    close(fd);
}

TtfFonts::MappedFile::~MappedFile() {
    if (data_) munmap(const_cast<unsigned char*>(data_), size_);
}

TtfFonts::MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

TtfFonts::MappedFile& TtfFonts::MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // The old mapping has to go before its address is overwritten, or nothing could unmap it
        // later.
        if (data_) munmap(const_cast<unsigned char*>(data_), size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

std::vector<std::filesystem::path> TtfFonts::CandidatePaths(bool bold) {
    std::vector<std::filesystem::path> out;
    if (const char* own = std::getenv(bold ? "ZOOFOLD_FONT_BOLD" : "ZOOFOLD_FONT"); own && *own)
        out.emplace_back(own);
    const char* dejaVu = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    for (const char* dir :
         {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/TTF", "/usr/share/fonts/dejavu",
          "/usr/share/fonts/dejavu-sans-fonts", "/usr/local/share/fonts"})
        out.push_back(std::filesystem::path(dir) / dejaVu);
    out.emplace_back(bold ? "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"
                          : "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
    out.emplace_back(bold ? "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf"
                          : "/usr/share/fonts/truetype/freefont/FreeSans.ttf");
    return out;
}

std::shared_ptr<TtfFonts> TtfFonts::Load(std::string& error) {
    std::shared_ptr<TtfFonts> fonts(new TtfFonts());
    fonts->regularPath_ = FindFace(false, fonts->regularBytes_);
    // Only the regular face is required. A missing bold one leaves its bytes empty, which At
    // checks.
    if (fonts->regularPath_.empty()) {
        error = "no font for the UI: looked at";
        for (const auto& p : CandidatePaths(false)) error += " " + p.string();
        error += "; install fonts-dejavu-core or set ZOOFOLD_FONT to a TrueType file";
        return nullptr;
    }
    fonts->boldPath_ = FindFace(true, fonts->boldBytes_);
    if (TTF_Init() != 0) {
        error = std::string("SDL_ttf: ") + TTF_GetError();
        return nullptr;
    }
    // Set only after a successful start, so the destructor calls TTF_Quit only when there is
    // something to balance.
    fonts->ttfStarted_ = true;
    // Opening one size now shows that the file really is a font, and leaves the metrics' size
    // already open.
    if (!fonts->At(TtfFontMetrics::ReferenceSize, false)) {
        error = fonts->regularPath_.string() + ": " + TTF_GetError();
        return nullptr;
    }
    return fonts;
}

TtfFonts::~TtfFonts() {
    // Fonts close before TTF_Quit, and before the mapped bytes they read from are released with
    // the members.
    for (auto& [key, font] : open_) TTF_CloseFont(font);
    if (ttfStarted_) TTF_Quit();
}

TTF_Font* TtfFonts::At(int pixelSize, bool bold) {
    // Clamped before the key is made, so sizes 0 and 1 share one entry and 5000 is served as 2048.
    pixelSize = std::clamp(pixelSize, 1, 2048);
    const auto key = std::make_pair(pixelSize, bold);
    if (const auto it = open_.find(key); it != open_.end()) return it->second;
    const bool ownBold = bold && !boldBytes_.Empty();
    const MappedFile& bytes = ownBold ? boldBytes_ : regularBytes_;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.Data(), static_cast<int>(bytes.Size()));
    // The 1 hands the stream to SDL_ttf, which frees it even when the open fails.
    TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr;
    if (!font) return nullptr;
    // Light hinting with subpixel placement keeps widths in proportion to the size.
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT_SUBPIXEL);
    if (bold && !ownBold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    open_.emplace(key, font);
    return font;
}

int TtfFonts::LineWidth(std::string_view line, int pixelSize, bool bold) {
    TTF_Font* font = At(pixelSize, bold);
    if (!font || line.empty()) return 0;
    // SDL_ttf wants a terminated string, which a string_view does not promise.
    const std::string text(line);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

TtfFontMetrics::TtfFontMetrics(std::shared_ptr<TtfFonts> fonts) : fonts_(std::move(fonts)) {
    if (TTF_Font* font = fonts_->At(ReferenceSize, false))
        lineHeight_ = static_cast<float>(TTF_FontLineSkip(font)) / ReferenceSize;
}

float TtfFontMetrics::LineWidth(std::string_view line, float size, bool bold) const {
    auto& cache = widths_[bold ? 1 : 0];
    std::string key(line);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Dropping the whole table keeps changing text from growing it without limit.
        if (cache.size() > 8192) cache.clear();
        const float w =
            static_cast<float>(fonts_->LineWidth(line, ReferenceSize, bold)) / ReferenceSize;
        it = cache.emplace(std::move(key), w).first;
    }
    return it->second * size;
}

}  // namespace engine
