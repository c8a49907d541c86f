#pragma once
// Case conversion of display texts (per 16-bit unit, with the culture's rules) and detection of
// right-to-left text. Texts are UTF-8; positions count UTF-16 units.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <utility>

#include "framework/util/Culture.h"

namespace tessary {

enum class TextCaseFormat : std::int32_t {
    Raw = 0,
    UpperCase = 1,
    LowerCase = 2,
    SentenceCase = 3,
    TitleCase = 4,
};

// An argument outside its allowed values; what() is the message, ParamName() the argument.
class ArgumentOutOfRangeException : public std::out_of_range {
  public:
    ArgumentOutOfRangeException(std::string paramName, const std::string& message)
        : std::out_of_range(message), paramName_(std::move(paramName)) {}
    [[nodiscard]] const std::string& ParamName() const noexcept { return paramName_; }

  private:
    std::string paramName_;
};

class TextUtility {
  public:
    // A null culture means the current one. An unknown format throws
    // ArgumentOutOfRangeException ("Unsupported TextCaseFormat", argument "format").
    [[nodiscard]] static std::string ToCase(std::string_view item, TextCaseFormat format,
                                            const Culture* culture = nullptr);
    [[nodiscard]] static std::string ToUpper(std::string_view item,
                                             const Culture* culture = nullptr);
    [[nodiscard]] static std::string ToLower(std::string_view item,
                                             const Culture* culture = nullptr);
    // Each delimited piece: leading white space kept, first character upper case, the rest lower
    // case. The text is trimmed first.
    [[nodiscard]] static std::string ToSentenceCase(std::string_view item,
                                                    const Culture* culture = nullptr);
    [[nodiscard]] static std::string ToSentenceCase(std::string_view item, char16_t delimiter,
                                                    const Culture* culture = nullptr);
    // Lower case with `culture`, then the first letter of every word in title case with the
    // current culture's rules.
    [[nodiscard]] static std::string ToTitleCase(std::string_view item,
                                                 const Culture* culture = nullptr);
    // ToCase(text, caseFormat, culture); `rightToLeft` has no effect.
    [[nodiscard]] static std::string GetNonWrappedVisualStringFromBdiString(
        std::string_view text, bool rightToLeft, TextCaseFormat caseFormat,
        const Culture* culture = nullptr);

    // True when some code point is right-to-left. A text that cannot be decoded is reported
    // through the conditional raise and answers false.
    [[nodiscard]] static bool IsAnyCharacterRightToLeft(std::string_view text);
    // Whether the code point at UTF-16 position `positionInText` has bidirectional class R or
    // AL. Throws std::out_of_range for a position past the end and std::invalid_argument for a
    // position inside a surrogate pair or a text that is not UTF-8.
    [[nodiscard]] static bool IsCharacterRAndAlCat(std::string_view text,
                                                   std::size_t positionInText);
    // The fixed table: R or AL code points from U+05BE to U+10B7F, as assigned in Unicode 6.2.
    [[nodiscard]] static bool IsRightToLeftCodePoint(char32_t codePoint) noexcept;
};

}  // namespace tessary
