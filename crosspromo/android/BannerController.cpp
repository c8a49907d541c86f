#include "crosspromo/android/BannerController.h"

#include "framework/config/EngineState.h"

namespace tessary {

namespace {

struct BannerControllerState {
    glm::vec2 supportedBannerSize{0.0f, 0.0f};
};

}  // namespace

glm::vec2 BannerController::GetSupportedBannerSize() {
    glm::vec2& size = EngineState<BannerControllerState>().supportedBannerSize;
    if (size.x * size.x + size.y * size.y < 1e-10f) size = {320.0f, 50.0f};
    return size;
}

void BannerController::SetSupportedBannerSize(glm::vec2 size) {
    EngineState<BannerControllerState>().supportedBannerSize = size;
}

}  // namespace tessary
