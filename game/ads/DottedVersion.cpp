/*
 * Reads a version one part at a time, each pass taking digits and then needing a dot or the end of
 * the text.
 */
#include "game/ads/DottedVersion.h"

#include <array>
#include <charconv>

namespace zoofold {

std::optional<DottedVersion> DottedVersion::Parse(std::string_view text) {
    std::array<int, 4> parts{0, 0, -1, -1};
    std::size_t count = 0;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (;;) {
        // These tests stop a fifth part, the empty part after "1." and a minus sign, which
        // from_chars would accept.
        if (count == parts.size() || at == end || *at < '0' || *at > '9') return std::nullopt;
        const auto [next, error] = std::from_chars(at, end, parts[count]);
        if (error != std::errc()) return std::nullopt;
        ++count;
        at = next;
        if (at == end) break;
        if (*at != '.') return std::nullopt;
        ++at;
    }
    if (count < 2) return std::nullopt;
    return DottedVersion{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace zoofold
