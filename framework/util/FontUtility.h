#pragma once
// Font fallback for texts with characters a font cannot show: a default font, loaded on first
// use, and the check of a text against a font.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// A font as far as glyph coverage goes.
class Font {
  public:
    virtual ~Font() = default;
    [[nodiscard]] virtual std::string Name() const = 0;
    [[nodiscard]] virtual bool HasCharacter(char16_t c) const = 0;
};

// The character map of a TrueType or OpenType font file (cmap formats 4 and 12).
class TrueTypeFont final : public Font {
  public:
    // Null when the bytes are not a font with a Unicode character map.
    [[nodiscard]] static std::shared_ptr<TrueTypeFont> FromBytes(
        std::string name, const std::vector<std::uint8_t>& bytes);
    [[nodiscard]] static std::shared_ptr<TrueTypeFont> FromFile(const std::filesystem::path& path);

    [[nodiscard]] std::string Name() const override { return name_; }
    [[nodiscard]] bool HasCharacter(char16_t c) const override;

  private:
    struct Range {
        std::uint32_t first;
        std::uint32_t last;
    };
    std::string name_;
    std::vector<Range> ranges_;  // sorted code point ranges that have glyphs
};

class FontUtility {
  public:
    // The engine's built-in resource "Arial.ttf", or the system's default sans-serif font when the
    // resources have none; null when no font can be loaded.
    [[nodiscard]] static std::shared_ptr<const Font> DefaultFont();
    static void SetDefaultFont(std::shared_ptr<const Font> font);
    // Tab, line feed, carriage return, U+007F, U+00A0 and U+2019 always count as present.
    [[nodiscard]] static bool FontHasCharacter(const Font& font, char16_t c);
    // `sourceFont` when it has every character of `text` (surrogates are not checked); otherwise
    // a warning about the first missing one and the default font.
    [[nodiscard]] static std::shared_ptr<const Font> ValidateText(
        const std::shared_ptr<const Font>& sourceFont, std::string_view text);
};

}  // namespace tessary
