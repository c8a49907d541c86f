#pragma once
// Severity flags shared by the whole system, masks tested with a bitwise AND, and message
// priorities.
#include <cstdint>

namespace tessary {

enum class Severity : std::int32_t {
    None = 0,
    Info = 1,
    Warning = 2,
    Error = 4,
    All = 7,
};

// Priority attached to every message; category rules compare it with an unsigned >=.
using Priority = std::uint32_t;
inline constexpr Priority DefaultPriority = 0;

// The default mask of every filter: all bits but the sign bit.
inline constexpr Severity DefaultSeverityFilter = static_cast<Severity>(0x7FFFFFFF);

[[nodiscard]] constexpr Severity operator|(Severity a, Severity b) noexcept {
    return static_cast<Severity>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
[[nodiscard]] constexpr Severity operator&(Severity a, Severity b) noexcept {
    return static_cast<Severity>(static_cast<std::int32_t>(a) & static_cast<std::int32_t>(b));
}
constexpr Severity& operator|=(Severity& a, Severity b) noexcept {
    return a = a | b;
}
// True when the two masks share a bit.
[[nodiscard]] constexpr bool Overlaps(Severity a, Severity b) noexcept {
    return (static_cast<std::int32_t>(a) & static_cast<std::int32_t>(b)) != 0;
}

}  // namespace tessary
