#pragma once
// The controller of house banners, shown by the Android web view.
#include <glm/vec2.hpp>

namespace tessary {

class BannerController {
  public:
    // The banner size creatives are chosen for: 320 by 50 unless something set it.
    [[nodiscard]] static glm::vec2 GetSupportedBannerSize();
    static void SetSupportedBannerSize(glm::vec2 size);
};

}  // namespace tessary
