#pragma once
// Reader for XML property lists whose root is a dictionary: every entry becomes its text form
// (strings, numbers and dates as written, booleans "true"/"false", arrays and dictionaries "").
#include <map>
#include <string>
#include <string_view>

namespace ravelin {

enum class PropertyListStatus {
    Ok,
    Damaged,         // not well-formed XML, or not a property list
    NotADictionary,  // a property list whose root value is something else
};

struct PropertyListResult {
    PropertyListStatus status = PropertyListStatus::Damaged;
    std::map<std::string, std::string, std::less<>> values;  // empty unless status is Ok
    std::string error;                                       // what was wrong, when not Ok
};

[[nodiscard]] PropertyListResult ParsePropertyList(std::string_view text);

}  // namespace ravelin
