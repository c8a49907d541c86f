#pragma once
// A dotted version number, major.minor[.build[.revision]]: parsed from text and compared part
// by part, numerically, a missing part ranking below 0 (so 1.4 is below 1.4.0).
#include <compare>
#include <optional>
#include <string_view>

namespace zoofold {

struct DottedVersion {
    int major = 0;
    int minor = 0;
    int build = -1;     // -1: not given
    int revision = -1;  // -1: not given

    // Two to four parts of decimal digits each, separated by "." and fitting an int; anything
    // else (signs, spaces, empty parts, letters) is none.
    [[nodiscard]] static std::optional<DottedVersion> Parse(std::string_view text);

    friend auto operator<=>(const DottedVersion&, const DottedVersion&) = default;
};

}  // namespace zoofold
