/*
 * Turns the text of a queue answer into records in two stages: the text is read as JSON, then its
 * object is mapped to a QueueResponse. An empty body or a JSON null gives a result without a
 * response, and an unusable document throws. Defects that leave the rest usable collect in the
 * problem list.
 */
#include "crosspromo/zelka/ZelkaWireRecords.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "framework/util/JsonReader.h"

namespace tessary {

namespace {

// True for an empty text too, since all_of holds on an empty range.
bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

ParsedQueueResponse ParseQueueResponse(std::string_view text) {
    ParsedQueueResponse parsed;
    if (IsBlank(text)) return parsed;
    JsonRead<nlohmann::json> read = ReadJson<nlohmann::json>(text);
    if (!read.Ok()) throw QueueResponseError("The queue response " + read.Problem());
    const nlohmann::json& document = *read.document;
    if (document.is_null()) return parsed;
    if (!document.is_object())
        throw QueueResponseError("The queue response is " +
                                 std::string(wire::detail::KindName(document)) +
                                 ", expected an object.");

    QueueResponse response = wire::FromJson<QueueResponse>(document, parsed.problems);
    // An "ad_units" member of the wrong type ends here as well, because the mapping notes it and
    // leaves it absent.
    if (!response.adUnits)
        throw QueueResponseError("The queue response has no \"ad_units\" object.");
    // Names that are none of the four units.
    if (const auto units = document.find("ad_units"); units != document.end()) {
        // These names repeat the fields of QueueAdUnits; a unit added there but not here would be
        // read and still reported as ignored.
        static constexpr std::array<std::string_view, 4> Known{"banner", "interstitial", "rewarded",
                                                               "video"};
        for (const auto& [name, value] : units->items()) {
            (void)value;
            if (std::find(Known.begin(), Known.end(), name) == Known.end())
                parsed.problems.push_back("ad_units." + name + ": unknown ad unit; ignored");
        }
    }
    parsed.response = std::move(response);
    return parsed;
}

}  // namespace tessary
