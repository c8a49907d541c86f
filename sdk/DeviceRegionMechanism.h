#pragma once
// The device's country: the platform layer's native utility answers ISO 3166-1 alpha-3, which
// is converted to alpha-2. A child of "Ravelin".
#include <string>
#include <string_view>

#include "engine/core/Component.h"

namespace ravelin {

class DeviceRegionMechanism final : public engine::Component {
  public:
    static constexpr const char* ObjectName = "DeviceRegionMechanism";

    // Alpha-2 country code; empty when the platform answers nothing known.
    [[nodiscard]] std::string GetCountryCode() const;
    // Alpha-3 to alpha-2 ("AUT" -> "AT"); empty for an unknown code.
    [[nodiscard]] static std::string Alpha3ToAlpha2(std::string_view alpha3);
};

}  // namespace ravelin
