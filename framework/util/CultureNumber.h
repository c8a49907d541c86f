#pragma once
// Numbers as a culture writes them ("1.5" in en-US, "1,5" in de-DE), read whole: surrounding
// white space is allowed, anything else after the number is not.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/util/Culture.h"

namespace tessary {

// The outcome of reading a number: the value, or the reason it could not be read.
template <class T>
struct NumberParse {
    T value{};
    std::string error;  // empty on success
    [[nodiscard]] bool Ok() const noexcept { return error.empty(); }
};

inline constexpr const char* NumberFormatError = "Input string was not in a correct format.";
inline constexpr const char* NumberOverflowError =
    "Value was either too large or too small for an Int32.";

// A floating-point number in the culture's format (group separators allowed).
[[nodiscard]] NumberParse<double> ParseCultureDouble(const Culture& culture, std::string_view text);
// A 32-bit integer: optional sign, decimal digits; no separators.
[[nodiscard]] NumberParse<std::int32_t> ParseInt32(std::string_view text);

}  // namespace tessary
