#pragma once
// Local date and time as a culture writes it in its general form: the date with the year in
// full, then the time to the second ("12/25/2026, 6:12:03 AM" in en-US, "25.12.2026, 06:12:03"
// in de-DE). Parsing reads the same form back in the same culture.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "framework/util/Culture.h"

namespace tessary {

[[nodiscard]] std::string FormatGeneralDateTime(const Culture& culture,
                                                std::chrono::system_clock::time_point time);
// Nothing when the text is not a date and time of this culture's general form.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> ParseGeneralDateTime(
    const Culture& culture, std::string_view text);

}  // namespace tessary
