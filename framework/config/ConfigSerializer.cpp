/*
 * Does the work of the serializer that needs no templates: finding a key in a tree, describing
 * where a read failed, and converting between stored text and numbers, booleans, durations and
 * date-times. The Read functions parse the text of a leaf to its last character and either return
 * a value or call Fail, which throws with the path and the offending value. The Format functions
 * go the other way. Durations and date-times pass through 100-nanosecond ticks in both directions.
 */
#include "framework/config/ConfigSerializer.h"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "framework/config/ConfigLog.h"

namespace tessary {

// Leaves are looked up before sub-trees, so a key held as both yields the leaf. The result points
// into `parent` and must not outlive it.
ConfigValue ConfigValue::Of(const PropertyTree& parent, std::string_view key) noexcept {
    if (const Property* property = parent.FindProperty(key)) return ConfigValue{property, nullptr};
    if (const PropertyTree* tree = parent.FindTree(key)) return ConfigValue{nullptr, tree};
    return {};
}

std::string ConfigValue::Text() const {
    constexpr std::size_t Limit = 256;
    std::string text;
    if (leaf != nullptr) {
        // Only strings need quotes and escapes; the other leaf types already hold their JSON text.
        if (leaf->type == PropertyType::String)
            AppendJsonString(text, leaf->value);
        else
            text = leaf->value;
    } else if (tree != nullptr) {
        text = tree->ToJson();
    }
    // Keeps a large sub-tree from filling the message: a text of 300 bytes comes out as 256 bytes
    // and three dots.
    if (text.size() > Limit) {
        text.resize(Limit);
        text.append("...");
    }
    return text;
}

std::string ConfigReadContext::Path() const {
    std::string path;
    for (const Segment& segment : segments_) {
        // An index follows its name directly, while a name gets a dot unless it is the first
        // segment: limits, index 2, max gives "limits[2].max".
        if (segment.isIndex) {
            path.push_back('[');
            path.append(std::to_string(segment.index));
            path.push_back(']');
            continue;
        }
        if (!path.empty()) path.push_back('.');
        path.append(segment.name);
    }
    return path;
}

// The path is built at the moment of the throw, so the segments must still be in place; the
// readers therefore pop only after a successful read.
void ConfigReadContext::Fail(std::string_view message, const ConfigValue& value) const {
    throw ConfigReadError(std::string(message), Path(), value.Text());
}

namespace config_detail {

namespace {

constexpr std::int64_t TicksPerSecond = 10'000'000;
// 864'000'000'000 ticks, so a 64-bit count covers 10'675'199 whole days and a little under three
// hours more. The day limits in ParseDurationText follow from this.
constexpr std::int64_t TicksPerDay = TicksPerSecond * 86'400;

// The text of a number or of a string holding one; fails for other values.
std::string_view NumberText(const ConfigValue& value, const ConfigReadContext& ctx) {
    if (value.leaf == nullptr ||
        (value.leaf->type != PropertyType::Number && value.leaf->type != PropertyType::String))
        ctx.Fail("Expected a number", value);
    // The view borrows the leaf's text and lasts no longer than the tree.
    return value.leaf->value;
}

template <class N>
bool ParseWhole(std::string_view text, N& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    // from_chars stops at the first character it cannot use, so reaching the end is checked as
    // well: "12px" is refused. A number too large for N is reported through ec and refused too.
    return result.ec == std::errc() && result.ptr == end;
}

// Two decimal digits at s[at]; -1 when they are not digits.
int TwoDigits(std::string_view s, std::size_t at) {
    if (at + 2 > s.size()) return -1;
    const char a = s[at];
    const char b = s[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

// ".fffffff" at s[at...]: up to seven digits as ticks; advances `at`.
bool Fraction(std::string_view s, std::size_t& at, std::int64_t& ticks) {
    // No dot means no fraction, which is valid; `at` and `ticks` stay as the caller set them.
    if (at >= s.size() || s[at] != '.') return true;
    ++at;
    // The first digit is worth 1'000'000 ticks and each later one a tenth of the one before: ".25"
    // gives 2'000'000 + 500'000. Digits after the seventh are skipped without being counted.
    std::int64_t scale = TicksPerSecond / 10;
    std::size_t digits = 0;
    ticks = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        if (digits < 7) ticks += (s[at] - '0') * scale;
        scale /= 10;
        ++digits;
        ++at;
    }
    // A dot with no digit after it is refused.
    return digits > 0;
}

bool ParseDurationText(std::string_view s, std::int64_t& result) {
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    std::int64_t days = 0;
    const auto colon = s.find(':');
    if (colon == std::string_view::npos) {  // days only
        // The sign has been cut off already, so a second minus shows up as a negative day count
        // and is refused.
        if (!ParseWhole(s, days) || days < 0 || days > 10'675'199) return false;
        result = (negative ? -days : days) * TicksPerDay;
        return true;
    }
    const auto dot = s.find('.');
    std::size_t at = 0;
    // Only a dot in front of the first colon separates the days; a later one starts the fraction.
    if (dot != std::string_view::npos && dot < colon) {
        // One day less than in the days-only form, because up to 23:59:59.9999999 is still added
        // and the sum has to fit in 64 bits.
        if (!ParseWhole(s.substr(0, dot), days) || days < 0 || days > 10'675'198) return false;
        at = dot + 1;
    }
    const int hours = TwoDigits(s, at);
    if (hours < 0 || hours > 23 || at + 2 >= s.size() || s[at + 2] != ':') return false;
    const int minutes = TwoDigits(s, at + 3);
    if (minutes < 0 || minutes > 59) return false;
    // Moves past "hh:mm". The seconds may be missing, so "01:30" is an hour and a half.
    at += 5;
    int seconds = 0;
    std::int64_t fraction = 0;
    if (at < s.size()) {
        if (s[at] != ':') return false;
        seconds = TwoDigits(s, at + 1);
        if (seconds < 0 || seconds > 59) return false;
        at += 3;
        if (!Fraction(s, at, fraction)) return false;
    }
    if (at != s.size()) return false;
    const std::int64_t total = days * TicksPerDay +
                               (hours * 3600LL + minutes * 60LL + seconds) * TicksPerSecond +
                               fraction;
    result = negative ? -total : total;
    return true;
}

// Gives the ticks since 1970-01-01 in UTC. Text without a zone counts as UTC, and a date alone
// means midnight.
bool ParseDateTimeText(std::string_view s, std::int64_t& result) {
    // yyyy-mm-dd[Thh:mm:ss[.f...]][Z|+hh:mm|-hh:mm]
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
    int year = 0;
    if (!ParseWhole(s.substr(0, 4), year) || year < 1) return false;
    const int month = TwoDigits(s, 5);
    const int day = TwoDigits(s, 8);
    if (month < 1 || day < 1) return false;
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // Refuses days that the month does not have: 2024-02-29 passes, 2023-02-29 does not.
    if (!date.ok()) return false;
    std::size_t at = 10;
    std::int64_t seconds = 0;
    std::int64_t fraction = 0;
    if (at < s.size() && (s[at] == 'T' || s[at] == ' ')) {
        const int hours = TwoDigits(s, at + 1);
        const int minutes = TwoDigits(s, at + 4);
        const int secs = TwoDigits(s, at + 7);
        // The length is tested first, so the indexing behind it stays inside the text. TwoDigits
        // checks its own range and could be called before this.
        if (at + 9 > s.size() || s[at + 3] != ':' || s[at + 6] != ':' || hours < 0 || hours > 23 ||
            minutes < 0 || minutes > 59 || secs < 0 || secs > 59)
            return false;
        seconds = hours * 3600LL + minutes * 60LL + secs;
        at += 9;
        if (!Fraction(s, at, fraction)) return false;
    }
    std::int64_t offset = 0;
    if (at < s.size()) {
        if (s[at] == 'Z') {
            ++at;
        } else if (s[at] == '+' || s[at] == '-') {
            const int hours = TwoDigits(s, at + 1);
            const int minutes = TwoDigits(s, at + 4);
            // The offset has to be the last six characters; testing that first also keeps s[at +
            // 3] in range.
            if (at + 6 != s.size() || s[at + 3] != ':' || hours < 0 || hours > 14 || minutes < 0 ||
                minutes > 59)
                return false;
            offset = (hours * 3600LL + minutes * 60LL) * (s[at] == '+' ? 1 : -1);
            at += 6;
        }
    }
    if (at != s.size()) return false;
    const auto days = std::chrono::sys_days(date).time_since_epoch().count();
    // Local time minus the offset is UTC: "1970-01-01T02:00:00+01:00" gives (0 + 7'200 - 3'600)
    // seconds, or 36'000'000'000 ticks.
    result = (days * 86'400LL + seconds - offset) * TicksPerSecond + fraction;
    return true;
}

}  // namespace

void RequireObject(const ConfigValue& value, const ConfigReadContext& ctx) {
    if (!value.IsObject()) ctx.Fail("Expected an object", value);
}

void RequireContainer(const ConfigValue& value, const ConfigReadContext& ctx) {
    if (!value.IsContainer()) ctx.Fail("Expected an array", value);
}

bool ReadBool(const ConfigValue& value, const ConfigReadContext& ctx) {
    if (value.leaf == nullptr) ctx.Fail("Expected a boolean", value);
    const std::string& text = value.leaf->value;
    switch (value.leaf->type) {
        case PropertyType::Boolean:
            return text == "true";
        case PropertyType::String: {
            // Setting bit 0x20 turns an ASCII capital into its small letter, so "TRUE" and "True"
            // match. The words passed in must be lower case.
            auto equals = [&](std::string_view word) {
                if (text.size() != word.size()) return false;
                for (std::size_t i = 0; i < word.size(); ++i)
                    if ((text[i] | 0x20) != word[i]) return false;
                return true;
            };
            if (equals("true")) return true;
            if (equals("false")) return false;
            break;
        }
        case PropertyType::Number: {
            double number = 0;
            // 0 and 0.0 are false; other numbers such as -1 or 0.5 are true.
            if (ParseWhole(std::string_view(text), number)) return number != 0;
            break;
        }
        default:
            break;
    }
    ctx.Fail("Could not convert the value to a boolean", value);
}

// Parses an integer first and falls back to a double, so that 1e3 or 5.0 can fill an integer field
// while 5.5 is refused by the trunc test. An integer that parses but lies outside the bounds fails
// without trying the fallback.
std::int64_t ReadSigned(const ConfigValue& value, std::int64_t min, std::int64_t max,
                        const ConfigReadContext& ctx) {
    const std::string_view text = NumberText(value, ctx);
    std::int64_t whole = 0;
    if (ParseWhole(text, whole)) {
        if (whole >= min && whole <= max) return whole;
    } else {
        double number = 0;
        // The upper test is "less than max + 1" because the largest int64 turns into 2^63 as a
        // double; "at most max" would let 2^63 through to a cast that cannot hold it.
        if (ParseWhole(text, number) && std::isfinite(number) && std::trunc(number) == number &&
            number >= static_cast<double>(min) && number < static_cast<double>(max) + 1.0)
            return static_cast<std::int64_t>(number);
    }
    ctx.Fail("Could not convert the value to an integer between " + std::to_string(min) + " and " +
                 std::to_string(max),
             value);
}

// Negative text skips the fallback to a double, except "-0": the unsigned parser refuses the
// minus, and the double parser reads it as zero.
std::uint64_t ReadUnsigned(const ConfigValue& value, std::uint64_t max,
                           const ConfigReadContext& ctx) {
    const std::string_view text = NumberText(value, ctx);
    std::uint64_t whole = 0;
    if (ParseWhole(text, whole)) {
        if (whole <= max) return whole;
    } else if (text.empty() || text.front() != '-' || text == "-0") {
        double number = 0;
        if (ParseWhole(text, number) && std::isfinite(number) && std::trunc(number) == number &&
            number >= 0 && number < static_cast<double>(max) + 1.0)
            return static_cast<std::uint64_t>(number);
    }
    ctx.Fail("Could not convert the value to an unsigned integer up to " + std::to_string(max),
             value);
}

double ReadDouble(const ConfigValue& value, const ConfigReadContext& ctx) {
    const std::string_view text = NumberText(value, ctx);
    double number = 0;
    if (!ParseWhole(text, number)) ctx.Fail("Could not convert the value to a number", value);
    return number;
}

// Takes the text of whatever leaf it gets, so the number 42 fills a text field as "42"; only
// objects, arrays and absent values fail.
std::string ReadString(const ConfigValue& value, const ConfigReadContext& ctx) {
    if (value.leaf == nullptr) ctx.Fail("Expected a text", value);
    return value.leaf->value;
}

Ticks ReadDuration(const ConfigValue& value, const ConfigReadContext& ctx) {
    std::int64_t ticks = 0;
    // A bare number is refused, since only strings are parsed: 5 fails, while "5" means five days.
    if (value.leaf == nullptr || value.leaf->type != PropertyType::String ||
        !ParseDurationText(value.leaf->value, ticks))
        ctx.Fail("Could not convert the value to a duration ([-][d.]hh:mm:ss[.fffffff])", value);
    return Ticks(ticks);
}

Ticks ReadDateTime(const ConfigValue& value, const ConfigReadContext& ctx) {
    std::int64_t ticks = 0;
    if (value.leaf == nullptr || value.leaf->type != PropertyType::String ||
        !ParseDateTimeText(value.leaf->value, ticks))
        ctx.Fail("Could not convert the value to a date-time (yyyy-mm-ddThh:mm:ss)", value);
    return Ticks(ticks);
}

std::optional<std::string> FormatDouble(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // Whole numbers get ".0", so 3 is written as 3.0. Text with an exponent, such as 1e+30, is
    // left as it is.
    if (text.find_first_of(".e") == std::string::npos) text.append(".0");
    return text;
}

// Days and fraction appear only when they are not zero, the fraction with seven digits:
// 937'845'000'000 ticks give "1.02:03:04.5000000".
std::string FormatDuration(Ticks ticks) {
    std::int64_t value = ticks.count();
    std::string text;
    // The most negative count has no positive counterpart; it is written one tick short.
    if (value == std::numeric_limits<std::int64_t>::min()) ++value;
    if (value < 0) {
        text.push_back('-');
        value = -value;
    }
    const std::int64_t days = value / TicksPerDay;
    std::int64_t rest = value % TicksPerDay;
    if (days != 0) {
        text.append(std::to_string(days));
        text.push_back('.');
    }
    // Writes exactly two digits, so n must lie between 0 and 99; the remainders taken below keep
    // it under 24 or 60.
    auto two = [&](std::int64_t n) {
        text.push_back(static_cast<char>('0' + n / 10));
        text.push_back(static_cast<char>('0' + n % 10));
    };
    two(rest / (3600 * TicksPerSecond));
    rest %= 3600 * TicksPerSecond;
    text.push_back(':');
    two(rest / (60 * TicksPerSecond));
    rest %= 60 * TicksPerSecond;
    text.push_back(':');
    two(rest / TicksPerSecond);
    rest %= TicksPerSecond;
    if (rest != 0) {
        text.push_back('.');
        const std::string digits = std::to_string(rest);
        // to_string has no leading zeros, so they are put back: 5'000 ticks are written as
        // ".0005000".
        text.append(7 - digits.size(), '0');
        text.append(digits);
    }
    return text;
}

std::string FormatDateTime(Ticks sinceEpoch) {
    using namespace std::chrono;
    // floor rounds toward the past where a cast would round toward zero, so one tick before 1970
    // becomes 1969-12-31T23:59:59 and the time of day is not negative. The text carries whole
    // seconds and no zone.
    const auto seconds = floor<std::chrono::seconds>(sinceEpoch);
    const auto days = floor<std::chrono::days>(seconds);
    const year_month_day date{sys_days(days)};
    const hh_mm_ss<std::chrono::seconds> time(seconds - days);
    char buffer[48];
    const int written = std::snprintf(
        buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()));
    return std::string(buffer, written > 0 ? static_cast<std::size_t>(written) : 0);
}

std::string TypeDisplayName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    // __cxa_demangle returns memory from malloc, so it is released with free once the name is
    // copied; free accepts the null of a failed call.
    std::free(demangled);
    return name;
}

void ReportUnwritable(std::string_view objectText, const std::type_info& type,
                      std::string_view key) {
    ConfigLog::ErrorFormat("Unable to parse object {0} of type {1} with key {2}", objectText,
                           TypeDisplayName(type), key);
}

// Empty when the key is missing or its value is not a string; the readers take that as no type
// given.
std::string InstanceTypeOf(const PropertyTree& tree) {
    const Property* property = tree.FindProperty(InstanceTypeKey);
    return property != nullptr && property->type == PropertyType::String ? property->value
                                                                         : std::string();
}

}  // namespace config_detail

}  // namespace tessary
