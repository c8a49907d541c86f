#pragma once
// A published spreadsheet used as a text source: its address, sheet names and their guids.
#include <optional>
#include <string>
#include <vector>

namespace tessary {

struct GoogleSheetsCache {
    std::string url;
    std::optional<std::vector<std::string>> sheetsNames;
    std::optional<std::vector<std::string>> sheetsGuids;  // parallel to sheetsNames
    std::string preferredSheet;

    // The guid at the position of the first name equal to preferredSheet; empty when an array
    // is absent, no name matches or the guids are fewer.
    [[nodiscard]] std::string PreferredSheetGuid() const;
};

}  // namespace tessary
