/*
 * Reduces a font file to the code points it has glyphs for, and uses that coverage to decide
 * whether a text can keep its font. FromBytes turns the character map into ranges that
 * HasCharacter searches; no glyph shapes are kept. DefaultFont and SetDefaultFont share one
 * FontState, held by the current engine or, when none is current, by the process. ValidateText
 * joins the two halves: it tests a text unit by unit against its source font and turns to
 * DefaultFont at the first gap.
 */
#include "framework/util/FontUtility.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/core/Engine.h"
#include "framework/logging/Log.h"

namespace tessary {

namespace {

constexpr const char* SystemFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// `loaded` records that a font was set or a load was tried, not that one succeeded, so a null font
// is a settled result and the files are not read again on each call.
struct FontState {
    bool loaded = false;
    std::shared_ptr<const Font> defaultFont;
};

// The state used without an engine is separate from an engine's own, and it is never deleted, so
// it stays usable while other statics are destroyed.
FontState& State() {
    if (engine::Engine* current = engine::Engine::Current()) return current->State<FontState>();
    static FontState* state = new FontState();
    return *state;
}

// Big-endian reads that fail instead of reading past the end.
class Reader {
  public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    // Subtracting only after `offset` is known to be in range keeps the sum from overflowing. With
    // 20 bytes, Has(12, 16) compares 16 with the 8 that remain and fails.
    [[nodiscard]] bool Has(std::size_t offset, std::size_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    // Does no check itself: the caller must have covered both bytes with Has.
    [[nodiscard]] std::uint16_t U16(std::size_t offset) const {
        return static_cast<std::uint16_t>((bytes_[offset] << 8) | bytes_[offset + 1]);
    }
    [[nodiscard]] std::uint32_t U32(std::size_t offset) const {
        return (std::uint32_t{U16(offset)} << 16) | U16(offset + 2);
    }

  private:
    // Held by reference, so the bytes must outlive the reader.
    const std::vector<std::uint8_t>& bytes_;
};

}  // namespace

std::shared_ptr<TrueTypeFont> TrueTypeFont::FromBytes(std::string name,
                                                      const std::vector<std::uint8_t>& bytes) {
    const Reader r(bytes);
    if (!r.Has(0, 12)) return nullptr;
    const std::uint16_t tables = r.U16(4);
    std::size_t cmap = 0;
    for (std::uint16_t t = 0; t < tables; ++t) {
        // Table records of 16 bytes follow the 12-byte header; each holds its table's file offset
        // at byte 8.
        const std::size_t record = 12 + std::size_t{t} * 16;
        if (!r.Has(record, 16)) return nullptr;
        if (r.U32(record) == 0x636D6170u) cmap = r.U32(record + 8);  // "cmap"
    }
    if (cmap == 0 || !r.Has(cmap, 4)) return nullptr;

    // The best Unicode subtable: a full-range one (format 12) before a BMP one (format 4).
    std::size_t best = 0;
    // 2 for format 12, 1 for format 4, 0 for none usable. The strict comparison below keeps the
    // first subtable among equals.
    int bestRank = 0;
    const std::uint16_t encodings = r.U16(cmap + 2);
    for (std::uint16_t e = 0; e < encodings; ++e) {
        const std::size_t record = cmap + 4 + std::size_t{e} * 8;
        if (!r.Has(record, 8)) return nullptr;
        const std::uint16_t platform = r.U16(record);
        const std::uint16_t encoding = r.U16(record + 2);
        const std::size_t subtable = cmap + r.U32(record + 4);
        // A subtable outside the file is passed over so that another can still serve, while a
        // cut-off record list rejects the font.
        if (!r.Has(subtable, 2)) continue;
        // Platform 0 is Unicode; platform 3 is Windows, where encoding 1 covers the BMP and 10 the
        // full range.
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!unicode) continue;
        const std::uint16_t format = r.U16(subtable);
        const int rank = format == 12 ? 2 : format == 4 ? 1 : 0;
        if (rank > bestRank) {
            bestRank = rank;
            best = subtable;
        }
    }
    if (bestRank == 0) return nullptr;

    auto font = std::shared_ptr<TrueTypeFont>(new TrueTypeFont());
    font->name_ = std::move(name);
    if (bestRank == 2) {
        if (!r.Has(best, 16)) return nullptr;
        const std::uint32_t groups = r.U32(best + 12);
        for (std::uint32_t g = 0; g < groups; ++g) {
            const std::size_t group = best + 16 + std::size_t{g} * 12;
            if (!r.Has(group, 12)) return nullptr;
            const std::uint32_t first = r.U32(group);
            const std::uint32_t last = r.U32(group + 4);
            const std::uint32_t glyph = r.U32(group + 8);
            if (last < first) continue;
            // Glyph 0 is the missing-glyph box.
            const std::uint32_t start = glyph == 0 ? first + 1 : first;
            // Only the first character of a group that starts at glyph 0 lacks a glyph. A group
            // 0x20 to 0x7E then begins at 0x21, and a group of one character disappears.
            if (start <= last) font->ranges_.push_back({start, last});
        }
    } else {
        if (!r.Has(best, 14)) return nullptr;
        // The field stores twice the segment count. Four parallel arrays of 16-bit values follow,
        // with one padding word after the first, hence the extra 2 in `starts`.
        const std::size_t segments = r.U16(best + 6) / 2;
        const std::size_t ends = best + 14;
        const std::size_t starts = ends + segments * 2 + 2;
        const std::size_t deltas = starts + segments * 2;
        const std::size_t rangeOffsets = deltas + segments * 2;
        // Eight bytes per segment plus the padding cover all four arrays, so the reads at the top
        // of the loop need no check of their own.
        if (!r.Has(ends, segments * 8 + 2)) return nullptr;
        for (std::size_t s = 0; s < segments; ++s) {
            const std::uint32_t last = r.U16(ends + s * 2);
            const std::uint32_t first = r.U16(starts + s * 2);
            const std::uint16_t delta = r.U16(deltas + s * 2);
            const std::uint16_t rangeOffset = r.U16(rangeOffsets + s * 2);
            if (last < first) continue;
            for (std::uint32_t c = first; c <= last && c != 0xFFFF; ++c) {
                std::uint32_t glyph = 0;
                if (rangeOffset == 0) {
                    // The sum wraps at 16 bits: character 0x41 with delta 0xFFE3 gives 0x10024,
                    // which becomes glyph 0x24.
                    glyph = (c + delta) & 0xFFFF;
                } else {
                    // The range offset counts bytes from its own slot in the array, which is why
                    // the slot's position is part of the sum.
                    const std::size_t at = rangeOffsets + s * 2 + rangeOffset + (c - first) * 2;
                    if (!r.Has(at, 2)) continue;
                    glyph = r.U16(at);
                    // A stored 0 means no glyph and must stay 0, so the delta is added to other
                    // values only.
                    if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
                }
                if (glyph == 0) continue;
                // Neighbouring characters grow the last range, so 0x41, 0x42 and 0x43 end up as
                // one entry.
                if (!font->ranges_.empty() && font->ranges_.back().last + 1 == c)
                    font->ranges_.back().last = c;
                else
                    font->ranges_.push_back({c, c});
            }
        }
    }
    // The binary search in HasCharacter depends on this order, which nothing above checks in the
    // file's data.
    std::sort(font->ranges_.begin(), font->ranges_.end(),
              [](const Range& a, const Range& b) { return a.first < b.first; });
    return font;
}

std::shared_ptr<TrueTypeFont> TrueTypeFont::FromFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    return FromBytes(path.filename().string(), bytes);
}

bool TrueTypeFont::HasCharacter(char16_t c) const {
    // Finds the first range starting after `c`, then tests the one before it. With ranges 0x20 to
    // 0x7E and 0xA0 to 0xFF, 0x80 is compared with 0x7E and fails.
    const auto it = std::upper_bound(
        ranges_.begin(), ranges_.end(), std::uint32_t{c},
        [](std::uint32_t value, const Range& range) { return value < range.first; });
    return it != ranges_.begin() && c <= std::prev(it)->last;
}

std::shared_ptr<const Font> FontUtility::DefaultFont() {
    FontState& state = State();
    if (!state.loaded) {
        state.loaded = true;
        if (engine::Engine* current = engine::Engine::Current())
            if (const auto bytes = current->GetResources().LoadBytes("Arial.ttf"))
                state.defaultFont = TrueTypeFont::FromBytes("Arial.ttf", *bytes);
        // Reached without an engine as well as when the resource is absent or cannot be parsed.
        if (!state.defaultFont) state.defaultFont = TrueTypeFont::FromFile(SystemFallbackFont);
    }
    return state.defaultFont;
}

void FontUtility::SetDefaultFont(std::shared_ptr<const Font> font) {
    FontState& state = State();
    // Marks the state as loaded even for a null font, so DefaultFont then returns null instead of
    // loading one.
    state.loaded = true;
    state.defaultFont = std::move(font);
}

bool FontUtility::FontHasCharacter(const Font& font, char16_t c) {
    switch (c) {
        case u'\t':
        case u'\n':
        case u'\r':
        case 0x007F:
        case 0x00A0:
        case 0x2019:
            return true;
        default:
            return font.HasCharacter(c);
    }
}

std::shared_ptr<const Font> FontUtility::ValidateText(const std::shared_ptr<const Font>& sourceFont,
                                                      std::string_view text) {
    if (!sourceFont) return DefaultFont();
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    for (int32_t i = 0; i < units.length(); ++i) {
        const char16_t c = units.charAt(i);
        // A surrogate is half of a code point above U+FFFF, which the 16-bit parameter of
        // HasCharacter cannot express.
        if (U16_IS_SURROGATE(c) || FontHasCharacter(*sourceFont, c)) continue;
        std::string character;
        icu::UnicodeString(c).toUTF8String(character);
        Log::WarningFormat("Unsupported character {0} ({1}) in text \"{2}\"", character,
                           static_cast<int>(c), text);
        // The whole text moves to the default font at the first gap, so a call logs at most one
        // warning. The default font itself is not tested against the text.
        return DefaultFont();
    }
    return sourceFont;
}

}  // namespace tessary
