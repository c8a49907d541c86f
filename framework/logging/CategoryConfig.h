#pragma once
// One category rule of an output configuration: the severities and lowest priority shown for a
// dotted category path ("ns", "ns.Class" or "ns.Class.Method").
#include <array>
#include <string>

#include "framework/logging/Severity.h"

namespace tessary {

struct CategoryConfig {
    std::string category;
    Severity logTypeFilter = DefaultSeverityFilter;
    Priority minimumPriority = 0;
    // Editing hint for configuration tools; no effect on filtering.
    bool readOnlyCategory = false;

    // Info if logInfo, OR Warning if logWarning, OR Error if logError.
    [[nodiscard]] static constexpr Severity EvaluateSeverityFilter(bool logInfo, bool logWarning,
                                                                   bool logError) noexcept {
        Severity mask = Severity::None;
        if (logInfo) mask |= Severity::Info;
        if (logWarning) mask |= Severity::Warning;
        if (logError) mask |= Severity::Error;
        return mask;
    }
    // The same from switches in the order info, warning, error.
    [[nodiscard]] static constexpr Severity EvaluateSeverityFilter(
        const std::array<bool, 3>& severityStates) noexcept {
        return EvaluateSeverityFilter(severityStates[0], severityStates[1], severityStates[2]);
    }

    friend bool operator==(const CategoryConfig&, const CategoryConfig&) = default;
};

}  // namespace tessary
