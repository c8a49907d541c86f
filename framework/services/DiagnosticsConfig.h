#pragma once
// The framework's diagnostics settings ("diagnostics"). Exceptions reads and watches the
// property of the same name in the configuration tree when the registry starts.
#include <string_view>
#include <tuple>

#include "framework/config/ConfigField.h"
#include "framework/config/ConfigNode.h"

namespace tessary {

class DiagnosticsConfig : public ConfigNode {
  public:
    static constexpr std::string_view NodeKey = "diagnostics";
    static constexpr std::string_view NodeName = "Diagnostics Config Node";
    static constexpr std::string_view FullName = "tessary.DiagnosticsConfig";

    bool throwExceptions = true;

    [[nodiscard]] std::string_view Key() const override { return NodeKey; }

    static constexpr auto Fields() {
        return std::make_tuple(ConfigField("throwExceptions", &DiagnosticsConfig::throwExceptions));
    }
};

}  // namespace tessary
