#pragma once
// The logger's record of one active output configuration: the configuration, the output it
// writes to, and its category rules sorted deepest first without duplicates.
#include <memory>
#include <string>
#include <vector>

#include "framework/logging/CategoryConfig.h"
#include "framework/logging/ILoggerOutput.h"
#include "framework/logging/ILoggerOutputConfig.h"

namespace tessary {

struct OutputConfiguration {
    std::shared_ptr<ILoggerOutputConfig> config;
    std::shared_ptr<ILoggerOutput> output;
    std::vector<CategoryConfig> sortedCategories;
    // The configuration's answers when it was added; a changed configuration is removed and
    // added again (as its loader does on an external update).
    Severity typeFilter = DefaultSeverityFilter;
    std::string outputProviderType;
    bool disableBuiltInOutput = false;
};

}  // namespace tessary
