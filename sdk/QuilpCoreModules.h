#pragma once
// The framework modules this build is made of, as module id -> "version/channel", in the order
// they are reported (crash-report keys, attribution metadata).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravelin {

struct QuilpCoreModules {
    using Entry = std::pair<std::string, std::string>;
    // Ends with the bundle version, product name and `applicationIdentifier`.
    [[nodiscard]] static std::vector<Entry> Modules(std::string_view applicationIdentifier);
};

}  // namespace ravelin
