#pragma once
// Editor aids that mark text fields of other configuration nodes as naming an assets resource
// or variant; at run time they only list the names they would offer.
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

class AssetsResourceSelectorAttribute {
  public:
    static constexpr std::string_view ResourcesPath = "CoreAssets/resources";
    // The resource identifiers found under "CoreAssets/resources" of the application
    // configuration.
    [[nodiscard]] static std::vector<std::string> GetOptions();
};

// Offers variant names; none at run time.
class AssetsResourceVariantSelectorAttribute {
  public:
    [[nodiscard]] static std::vector<std::string> GetOptions() { return {}; }
};

}  // namespace tessary
