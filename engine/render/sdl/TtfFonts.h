#pragma once
// The UI's fonts: a regular and a bold face found on the system at run time, opened through
// SDL2_ttf at the pixel sizes text is drawn in; and the text measure layout uses, taken from the
// same faces so that what is laid out is what is drawn.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <SDL_ttf.h>

#include "engine/ui/FontMetrics.h"

namespace engine {

class TtfFonts {
  public:
    // Where a face is looked for, in order: $ZOOFOLD_FONT (or $ZOOFOLD_FONT_BOLD), then the
    // usual places of Debian's and other distributions' font packages.
    [[nodiscard]] static std::vector<std::filesystem::path> CandidatePaths(bool bold);
    // The faces, or null with `error` saying where it looked and what to install.
    [[nodiscard]] static std::shared_ptr<TtfFonts> Load(std::string& error);

    ~TtfFonts();
    TtfFonts(const TtfFonts&) = delete;
    TtfFonts& operator=(const TtfFonts&) = delete;

    [[nodiscard]] const std::filesystem::path& RegularPath() const noexcept { return regularPath_; }
    // Empty when no bold face was found (bold is then synthesised from the regular one).
    [[nodiscard]] const std::filesystem::path& BoldPath() const noexcept { return boldPath_; }

    // The face at `pixelSize` (em size in pixels, at least 1), opened on first use.
    [[nodiscard]] TTF_Font* At(int pixelSize, bool bold);
    // Width in pixels of one line of UTF-8 text at `pixelSize`.
    [[nodiscard]] int LineWidth(std::string_view line, int pixelSize, bool bold);

    // A font file mapped into memory, read only (its pages are the system's file cache).
    class MappedFile {
      public:
        MappedFile() = default;
        explicit MappedFile(const std::filesystem::path& path);
        ~MappedFile();
        MappedFile(MappedFile&& other) noexcept;
        MappedFile& operator=(MappedFile&& other) noexcept;
        [[nodiscard]] const unsigned char* Data() const noexcept { return data_; }
        [[nodiscard]] std::size_t Size() const noexcept { return size_; }
        [[nodiscard]] bool Empty() const noexcept { return size_ == 0; }

      private:
        const unsigned char* data_ = nullptr;
        std::size_t size_ = 0;
    };

  private:
    TtfFonts() = default;
    std::filesystem::path regularPath_;
    std::filesystem::path boldPath_;
    MappedFile regularBytes_;
    MappedFile boldBytes_;
    std::map<std::pair<int, bool>, TTF_Font*> open_;
    bool ttfStarted_ = false;
};

// Widths and line heights measured at a fixed reference size and scaled, so a measure grows in
// proportion with the size and layouts in canvas units and in screen pixels agree.
class TtfFontMetrics final : public IFontMetrics {
  public:
    static constexpr int ReferenceSize = 100;

    explicit TtfFontMetrics(std::shared_ptr<TtfFonts> fonts);
    [[nodiscard]] float LineWidth(std::string_view line, float size, bool bold) const override;
    [[nodiscard]] float LineHeight(float size) const override { return size * lineHeight_; }

  private:
    std::shared_ptr<TtfFonts> fonts_;
    float lineHeight_ = 1.2f;  // line skip per unit of size
    // Layout measures the same words again and again.
    mutable std::unordered_map<std::string, float> widths_[2];
};

}  // namespace engine
