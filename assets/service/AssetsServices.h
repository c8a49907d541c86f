#pragma once
// The assets module's entries of the service registry: the asset service's interface and its
// default class.
#include "framework/services/ServiceTable.h"

namespace tessary {

class AssetsServices {
  public:
    static constexpr std::string_view ModuleName = "tessary_assets";

    // IAssetsService, then AssetsService.
    [[nodiscard]] static ServiceTable Table();
    // Adds the module to the process's table; once, however often it is called.
    static void Register();
};

}  // namespace tessary
