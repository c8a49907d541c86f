/*
 * Changes the case of UTF-8 text by culture and tells whether text holds right-to-left characters.
 * The case methods walk the text one code point at a time through MapCodePoint; sentence case
 * first splits at a delimiter, and title case at ICU's word boundaries. The right-to-left checks
 * end in IsRightToLeftCodePoint, which searches a table built from ICU's character data on first
 * use. Ill-formed bytes pass through the case methods unchanged, while the text-level
 * right-to-left checks report those they meet.
 */
#include "framework/util/TextUtility.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "framework/logging/Log.h"
#include "framework/services/Exceptions.h"

namespace tessary {

namespace {

enum class CaseKind { Upper, Lower, Title };

UChar32 MapCodePoint(UChar32 c, CaseKind kind, bool turkic) {
    // ICU's single-character functions take no locale, so the Turkic pairs are settled first: i
    // (U+0069) pairs with dotted U+0130, and I (U+0049) with dotless U+0131.
    if (turkic) {
        if ((kind == CaseKind::Upper || kind == CaseKind::Title) && c == 0x0069) return 0x0130;
        if (kind == CaseKind::Lower && c == 0x0049) return 0x0131;
        if (kind == CaseKind::Lower && c == 0x0130) return 0x0069;
    }
    // These mappings give one code point for one, so a letter whose capital form needs two, such
    // as U+00DF, stays as it is.
    switch (kind) {
        case CaseKind::Upper:
            return u_toupper(c);
        case CaseKind::Lower:
            return u_tolower(c);
        case CaseKind::Title:
            return u_totitle(c);
    }
    return c;
}

// Appends nothing when `c` has no UTF-8 form, such as a surrogate.
void AppendCodePoint(std::string& out, UChar32 c) {
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(bytes, length, U8_MAX_LENGTH, c, error);
    if (!error) out.append(bytes, static_cast<std::size_t>(length));
}

// Maps every code point of `text` (simple mappings, so 16-bit lengths stay the same); bytes that
// are not UTF-8 are copied unchanged.
void AppendMapped(std::string& out, std::string_view text, CaseKind kind, bool turkic) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c = 0;
        // Moves `i` past the sequence it read, by at least one byte even when ill-formed, so the
        // loop always advances. A negative `c` marks the ill-formed case.
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            out.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        else
            AppendCodePoint(out, MapCodePoint(c, kind, turkic));
    }
}

std::string Mapped(std::string_view text, CaseKind kind, bool turkic) {
    std::string out;
    // Only an estimate: a mapping can change the byte count, as when the one-byte i becomes the
    // two-byte U+0130.
    out.reserve(text.size());
    AppendMapped(out, text, kind, turkic);
    return out;
}

// A null culture means the current one.
bool TurkicCulture(const Culture* culture) {
    return culture ? culture->IsTurkic() : Culture::Current().IsTurkic();
}

// Length in bytes of the code point at `offset`, and the code point (negative when ill-formed).
std::pair<int32_t, UChar32> CodePointAt(std::string_view text, std::size_t offset) {
    // `offset` must lie before the end of the text. The returned length is then at least 1, which
    // the callers' loops need to make progress.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = static_cast<int32_t>(offset);
    UChar32 c = 0;
    U8_NEXT(bytes, i, static_cast<int32_t>(text.size()), c);
    return {i - static_cast<int32_t>(offset), c};
}

bool IsWhiteSpace(UChar32 c) {
    // Ill-formed bytes arrive as negative values and count as content, so trimming stops at them.
    return c >= 0 && u_isUWhiteSpace(c);
}

std::string_view Trim(std::string_view text) {
    while (!text.empty()) {
        const auto [length, c] = CodePointAt(text, 0);
        if (!IsWhiteSpace(c)) break;
        text.remove_prefix(static_cast<std::size_t>(length));
    }
    while (!text.empty()) {
        // Step back to the start of the last code point.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const auto [length, c] = CodePointAt(text, start);
        // The decoded code point must reach exactly to the end. In "a" + space + stray byte 0x80,
        // the step back lands on the space, whose length 1 differs from the remaining 2, so
        // neither is removed.
        if (static_cast<std::size_t>(length) != text.size() - start || !IsWhiteSpace(c)) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// Pieces of `text` between occurrences of the delimiter code point; empty pieces kept.
std::vector<std::string_view> Split(std::string_view text, UChar32 delimiter) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto [length, c] = CodePointAt(text, i);
        if (c == delimiter) {
            pieces.push_back(text.substr(start, i - start));
            start = i + static_cast<std::size_t>(length);
        }
        i += static_cast<std::size_t>(length);
    }
    // Added even when empty, so the result has at least one piece and "a.b." gives "a", "b" and
    // "".
    pieces.push_back(text.substr(start));
    return pieces;
}

struct RightToLeftTable {
    std::vector<std::pair<UChar32, UChar32>> ranges;  // inclusive
};

// Built once, on the first call, and shared afterwards. IsRightToLeftCodePoint repeats the two
// bounds of the scan, so they must change together.
const RightToLeftTable& Table() {
    static const RightToLeftTable table = [] {
        RightToLeftTable made;
        for (UChar32 c = 0x05BE; c <= 0x10B7F; ++c) {
            const UCharDirection direction = u_charDirection(c);
            if (direction != U_RIGHT_TO_LEFT && direction != U_RIGHT_TO_LEFT_ARABIC) continue;
            // Assigned by Unicode 6.2, so answers do not move with the ICU version.
            UVersionInfo age;
            u_charAge(c, age);
            // Major version 0 means unassigned. A character from 6.2 is kept, while one from 6.3
            // or 7.0 is left out.
            if (age[0] == 0 || age[0] > 6 || (age[0] == 6 && age[1] > 2)) continue;
            // The scan rises, so the ranges come out sorted and without overlap, as the binary
            // search needs.
            if (!made.ranges.empty() && made.ranges.back().second == c - 1)
                made.ranges.back().second = c;
            else
                made.ranges.emplace_back(c, c);
        }
        return made;
    }();
    return table;
}

std::string HexDump(const icu::UnicodeString& text) {
    std::string dump;
    for (int32_t i = 0; i < text.length(); ++i) {
        if (i > 0) dump += ' ';
        // Writes UTF-16 units rather than code points, without padding: U+00E9 gives "E9" and
        // U+1F600 gives "D83D DE00".
        dump += fmt::format("{:X}", static_cast<unsigned>(text.charAt(i)));
    }
    return dump;
}

}  // namespace

std::string TextUtility::ToUpper(std::string_view item, const Culture* culture) {
    return Mapped(item, CaseKind::Upper, TurkicCulture(culture));
}

std::string TextUtility::ToLower(std::string_view item, const Culture* culture) {
    return Mapped(item, CaseKind::Lower, TurkicCulture(culture));
}

std::string TextUtility::ToCase(std::string_view item, TextCaseFormat format,
                                const Culture* culture) {
    switch (format) {
        case TextCaseFormat::Raw:
            return std::string(item);
        case TextCaseFormat::UpperCase:
            return ToUpper(item, culture);
        case TextCaseFormat::LowerCase:
            return ToLower(item, culture);
        case TextCaseFormat::SentenceCase:
            return ToSentenceCase(item, u'.', culture);
        case TextCaseFormat::TitleCase:
            return ToTitleCase(item, culture);
    }
    // Reached when the value matches none of the cases, for instance a number cast to the enum.
    throw ArgumentOutOfRangeException("format", "Unsupported TextCaseFormat");
}

std::string TextUtility::ToSentenceCase(std::string_view item, const Culture* culture) {
    return ToSentenceCase(item, u'.', culture);
}

std::string TextUtility::ToSentenceCase(std::string_view item, char16_t delimiter,
                                        const Culture* culture) {
    if (item.empty()) return std::string(item);
    // White space around the whole text is lost, while white space after an inner delimiter is
    // kept. " hello WORLD. bYE. " becomes "Hello world. Bye."
    const std::string_view trimmed = Trim(item);
    if (trimmed.empty()) return std::string();
    const bool turkic = TurkicCulture(culture);
    const UChar32 mark = delimiter;
    const auto pieces = Split(trimmed, mark);
    // An empty last piece means the text ended with the delimiter. It is left out of the loop, and
    // the delimiter is written after the piece before it instead.
    const bool endsWithDelimiter = pieces.back().empty() && pieces.size() > 1;
    const std::size_t count = endsWithDelimiter ? pieces.size() - 1 : pieces.size();

    std::string out;
    out.reserve(trimmed.size());
    for (std::size_t p = 0; p < count; ++p) {
        const std::string_view piece = pieces[p];
        std::size_t i = 0;
        while (i < piece.size()) {
            const auto [length, c] = CodePointAt(piece, i);
            if (!IsWhiteSpace(c)) break;
            i += static_cast<std::size_t>(length);
        }
        // A piece of nothing but white space is dropped while its delimiter stays, so "a. .b"
        // becomes "A..B".
        if (i < piece.size()) {
            out.append(piece.substr(0, i));
            // The first code point after the white space takes the upper case even if it is not a
            // letter, so "(hello" keeps its small h.
            const auto [length, c] = CodePointAt(piece, i);
            if (c < 0)
                out.append(piece.substr(i, static_cast<std::size_t>(length)));
            else
                AppendCodePoint(out, MapCodePoint(c, CaseKind::Upper, turkic));
            AppendMapped(out, piece.substr(i + static_cast<std::size_t>(length)), CaseKind::Lower,
                         turkic);
        }
        // Split removed the delimiters, so each is put back here; the last piece gets one only if
        // the text ended with it.
        if (endsWithDelimiter || p + 1 < count) AppendCodePoint(out, mark);
    }
    return out;
}

std::string TextUtility::ToTitleCase(std::string_view item, const Culture* culture) {
    // Everything is lowered first, so capitals inside a word do not survive: "NASA" ends as
    // "Nasa".
    const std::string lower = ToLower(item, culture);
    if (lower.empty()) return lower;
    const bool turkic = Culture::Current().IsTurkic();

    UErrorCode status = U_ZERO_ERROR;
    UText* text =
        utext_openUTF8(nullptr, lower.data(), static_cast<int64_t>(lower.size()), &status);
    // The UText reads the bytes of `lower` in place, so `lower` must stay alive and unchanged
    // while `words` is in use. The owner closes it on every return path.
    const std::unique_ptr<UText, decltype(&utext_close)> textOwner(text, &utext_close);
    icu::Locale locale = icu::Locale::forLanguageTag(Culture::Current().Name(), status);
    if (U_FAILURE(status)) {
        // ICU calls do nothing when handed a failed status, so it is cleared before the root
        // locale is used to create the iterator.
        status = U_ZERO_ERROR;
        locale = icu::Locale::getRoot();
    }
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(locale, status));
    // Without a word iterator the lowered text is returned, with no capitals.
    if (U_FAILURE(status) || !words) return lower;
    words->setText(text, status);
    if (U_FAILURE(status)) return lower;

    std::string out;
    out.reserve(lower.size());
    // Because the text was opened as UTF-8, the boundaries are byte offsets and can cut `lower`
    // directly. "hello world" gives 0, 5, 6 and 11, so the space is a piece of its own.
    int32_t start = words->first();
    for (int32_t end = words->next(); end != icu::BreakIterator::DONE;
         start = end, end = words->next()) {
        const std::string_view word(lower.data() + start, static_cast<std::size_t>(end - start));
        // The status describes the piece that ends at the current boundary, so it is read before
        // the next step. Spaces and punctuation have no word status and are copied as they are.
        if (words->getRuleStatus() == UBRK_WORD_NONE) {
            out.append(word);
            continue;
        }
        // The first cased letter of the word takes its title-case form.
        std::size_t i = 0;
        bool done = false;
        while (i < word.size()) {
            const auto [length, c] = CodePointAt(word, i);
            const std::string_view unit = word.substr(i, static_cast<std::size_t>(length));
            // Characters without case do not use up the capital, so "3rd" becomes "3Rd".
            if (!done && c >= 0 && u_hasBinaryProperty(c, UCHAR_CASED)) {
                AppendCodePoint(out, MapCodePoint(c, CaseKind::Title, turkic));
                done = true;
            } else {
                out.append(unit);
            }
            i += static_cast<std::size_t>(length);
        }
    }
    return out;
}

// Only the case changes: the text is neither reordered nor wrapped, and the unnamed flag has no
// effect.
std::string TextUtility::GetNonWrappedVisualStringFromBdiString(std::string_view text, bool,
                                                                TextCaseFormat caseFormat,
                                                                const Culture* culture) {
    return ToCase(text, caseFormat, culture);
}

bool TextUtility::IsRightToLeftCodePoint(char32_t codePoint) noexcept {
    // The same bounds as the table's scan, so Latin text is answered without building or searching
    // the table.
    if (codePoint < 0x05BE || codePoint > 0x10B7F) return false;
    const auto& ranges = Table().ranges;
    const auto c = static_cast<UChar32>(codePoint);
    const auto it =
        std::upper_bound(ranges.begin(), ranges.end(), c,
                         [](UChar32 value, const auto& range) { return value < range.first; });
    // U+05BF, for example, lands on the range that ends at U+05BE and is therefore not
    // right-to-left.
    return it != ranges.begin() && c <= std::prev(it)->second;
}

bool TextUtility::IsAnyCharacterRightToLeft(std::string_view text) {
    if (text.empty()) return false;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto [length, c] = CodePointAt(text, i);
        if (c < 0 || U_IS_SURROGATE(c)) {
            // The conversion replaces ill-formed sequences with U+FFFD, so the message and the
            // dump show that character; the byte offset `i` tells where the problem is.
            const icu::UnicodeString units = icu::UnicodeString::fromUTF8(
                icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
            std::string original;
            units.toUTF8String(original);
            // Raised when "throwExceptions" is on; otherwise logged, and the answer is false.
            Exceptions::Throw(std::runtime_error(
                "Exception in Right-To-Left text validation.\nOriginal string:\n" + original +
                "\nHex string dump:\n" + HexDump(units) + "\nInner exception:\n" +
                fmt::format("Invalid UTF-8 sequence at byte {}.", i)));
            return false;
        }
        // Returning at the first match means that ill-formed bytes after it are not reported.
        if (IsRightToLeftCodePoint(static_cast<char32_t>(c))) return true;
        i += static_cast<std::size_t>(length);
    }
    return false;
}

// `positionInText` counts UTF-16 units, not bytes or code points, hence the conversion before
// indexing. An empty text gives false for any position instead of throwing.
bool TextUtility::IsCharacterRAndAlCat(std::string_view text, std::size_t positionInText) {
    if (text.empty()) return false;
    icu::UnicodeString units;
    {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        // With no buffer this call only measures, so the overflow status is the expected result
        // and not a failure. Unlike fromUTF8, it reports ill-formed input instead of replacing it.
        u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
            throw std::invalid_argument("The text is not valid UTF-8.");
        status = U_ZERO_ERROR;
        UChar* buffer = units.getBuffer(length);
        u_strFromUTF8(buffer, length, nullptr, text.data(), static_cast<int32_t>(text.size()),
                      &status);
        // getBuffer leaves the string unusable until releaseBuffer is called, so this comes before
        // the status check that may throw.
        units.releaseBuffer(U_SUCCESS(status) ? length : 0);
        if (U_FAILURE(status)) throw std::invalid_argument("The text is not valid UTF-8.");
    }
    if (positionInText >= static_cast<std::size_t>(units.length()))
        throw std::out_of_range("positionInText is past the end of the text.");
    const auto index = static_cast<int32_t>(positionInText);
    const UChar unit = units.charAt(index);
    UChar32 c = unit;
    // A position on the second half of a pair is an error; the method does not look back for the
    // first half.
    if (U16_IS_TRAIL(unit))
        throw std::invalid_argument("Found a low surrogate without a preceding high surrogate.");
    if (U16_IS_LEAD(unit)) {
        if (index + 1 >= units.length() || !U16_IS_TRAIL(units.charAt(index + 1)))
            throw std::invalid_argument(
                "Found a high surrogate without a following low surrogate.");
        // U+10800 is stored as D802 DC00: position 0 joins the two units into the code point,
        // while position 1 has already thrown above.
        c = U16_GET_SUPPLEMENTARY(unit, units.charAt(index + 1));
    }
    return IsRightToLeftCodePoint(static_cast<char32_t>(c));
}

}  // namespace tessary
