#pragma once
// The parameters of an analytics event: text keys in the order they were given, each with a
// value of its own type. On the platform only some types have a bundle operation; the others
// are dropped there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tessary {

using EventParameterValue =
    std::variant<std::nullptr_t, std::int32_t, std::int64_t, float, double, std::string, bool,
                 std::uint32_t, std::uint64_t, std::int16_t, std::uint16_t, std::int8_t,
                 std::uint8_t, char>;

using EventParameters = std::vector<std::pair<std::string, EventParameterValue>>;

}  // namespace tessary
