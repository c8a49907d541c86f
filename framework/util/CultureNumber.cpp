/*
 * Parses decimal numbers by a culture's rules and 32-bit integers by fixed rules, reporting
 * failure in the result's error field instead of throwing. Both trim ASCII white space first and
 * accept a number only if it uses up all the remaining text.
 */
#include "framework/util/CultureNumber.h"

#include <charconv>
#include <cmath>
#include <memory>

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

namespace tessary {

namespace {

std::string_view Trim(std::string_view text) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

NumberParse<double> ParseCultureDouble(const Culture& culture, std::string_view text) {
    NumberParse<double> out;
    const std::string_view trimmed = Trim(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = culture.Name().empty()
                             ? icu::Locale("en_US_POSIX")
                             : icu::Locale::forLanguageTag(culture.Name(), status);
    if (U_FAILURE(status) || locale.isBogus()) {
        // ICU functions do nothing when handed a status that already holds a failure, so it is
        // reset before the fallback locale is used.
        status = U_ZERO_ERROR;
        locale = icu::Locale("en_US_POSIX");
    }
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status) || !format || trimmed.empty()) {
        out.error = NumberFormatError;
        return out;
    }
    format->setLenient(false);
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(
        icu::StringPiece(trimmed.data(), static_cast<std::int32_t>(trimmed.size())));
    icu::Formattable result;
    icu::ParsePosition position(0);
    format->parse(input, result, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) {
        out.error = NumberFormatError;
        return out;
    }
    out.value = result.getDouble(status);
    // An infinite or NaN result counts as a format error, and the value goes back to 0.
    if (U_FAILURE(status) || !std::isfinite(out.value)) {
        out.value = 0;
        out.error = NumberFormatError;
    }
    return out;
}

NumberParse<std::int32_t> ParseInt32(std::string_view text) {
    NumberParse<std::int32_t> out;
    std::string_view trimmed = Trim(text);
    // std::from_chars accepts a minus sign but no plus, so one plus is removed here: "+7" gives 7,
    // "++7" is a format error.
    if (!trimmed.empty() && trimmed.front() == '+') trimmed.remove_prefix(1);
    if (trimmed.empty() || trimmed.front() == '+') {
        out.error = NumberFormatError;
        return out;
    }
    const char* end = trimmed.data() + trimmed.size();
    const auto [ptr, ec] = std::from_chars(trimmed.data(), end, out.value);
    // "2147483648" is one above the largest value and gives the overflow error. "12a" stores 12
    // and stops at the "a", so the value must be reset to 0.
    if (ec == std::errc::result_out_of_range) {
        out.value = 0;
        out.error = NumberOverflowError;
    } else if (ec != std::errc() || ptr != end) {
        out.value = 0;
        out.error = NumberFormatError;
    }
    return out;
}

}  // namespace tessary
