/*
 * Formats and parses times through an ICU formatter chosen by culture name. Both directions take
 * the formatter from the same per-thread cache, so they share one pattern and locale. If no
 * formatter can be made, formatting gives an empty string and parsing gives nothing.
 */
#include "framework/util/CultureDateTime.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace tessary {

namespace {

// Year in full, month, day, the locale's hour cycle, minutes and seconds.
constexpr const char* GeneralSkeleton = "yMdjms";
// The invariant culture's form, as fixed text.
constexpr const char* InvariantPattern = "MM/dd/yyyy HH:mm:ss";

// An empty name and a tag that ICU rejects both lead to the POSIX locale. Only the empty name also
// gets the fixed pattern in GeneralFormat.
icu::Locale LocaleOf(const Culture& culture) {
    if (culture.Name().empty()) return icu::Locale("en_US_POSIX");
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(culture.Name(), status);
    if (U_FAILURE(status) || locale.isBogus()) return icu::Locale("en_US_POSIX");
    return locale;
}

std::unique_ptr<icu::SimpleDateFormat> GeneralFormat(const Culture& culture) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = LocaleOf(culture);
    icu::UnicodeString pattern;
    if (culture.Name().empty()) {
        pattern = icu::UnicodeString::fromUTF8(InvariantPattern);
    } else {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status)) return nullptr;
        pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(GeneralSkeleton), status);
        if (U_FAILURE(status)) return nullptr;
    }
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return nullptr;
    // Strict parsing refuses a field out of range, such as month 13, instead of rolling it into
    // the next year.
    format->setLenient(false);
    return format;
}

// The formatter of a culture, made once per thread: making one loads the locale's data and
// builds its pattern (about a quarter of a millisecond), using it costs microseconds. ICU
// formatters are not to be shared between threads.
icu::SimpleDateFormat* CachedFormat(const Culture& culture) {
    constexpr std::size_t MaxCultures = 8;
    thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> cache;
    if (const auto it = cache.find(culture.Name()); it != cache.end()) return it->second.get();
    // A ninth culture empties the whole cache and destroys its formatters, so a returned pointer
    // must be used before the next call on the same thread.
    if (cache.size() >= MaxCultures) cache.clear();
    // A failed creation is stored as null too, so it is not tried again while the entry lasts.
    return cache.emplace(culture.Name(), GeneralFormat(culture)).first->second.get();
}

}  // namespace

std::string FormatGeneralDateTime(const Culture& culture,
                                  std::chrono::system_clock::time_point time) {
    icu::SimpleDateFormat* const format = CachedFormat(culture);
    if (!format) return {};
    // Rounds down, also before 1970: -0.5 s becomes -1 s. UDate counts milliseconds, so 1.9 s is
    // passed as 1000.0.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const UDate date = static_cast<UDate>(seconds.time_since_epoch().count()) * 1000.0;
    icu::UnicodeString text;
    format->format(date, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<std::chrono::system_clock::time_point> ParseGeneralDateTime(const Culture& culture,
                                                                          std::string_view text) {
    icu::SimpleDateFormat* const format = CachedFormat(culture);
    if (!format) return std::nullopt;
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    const UDate date = format->parse(input, position);
    // The error index stays at -1 on success. The end position must equal the input length, so
    // text left over after a valid date is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length() ||
        !std::isfinite(date))
        return std::nullopt;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double, std::milli>(date)));
}

}  // namespace tessary
