#pragma once
// The asset service's default-variant list (per running engine): which variant to use when a
// caller names only the resource. Empty at start; duplicates allowed.
#include <string>
#include <vector>

namespace tessary {

class AssetsDefaultVariants {
  public:
    static void AddDefaultVariant(std::string variantIdentifier);
    [[nodiscard]] static const std::vector<std::string>& GetDefaultVariants();
    // The service clears it when it is torn down.
    static void Clear();
};

}  // namespace tessary
