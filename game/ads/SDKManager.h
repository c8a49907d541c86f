#pragma once
// Class-level switches of the game's SDK glue that the rest of the game reads. Review mode
// (advertising off for versions under store review) starts off; the glue decides it later.
namespace zoofold {

class SDKManager {
  public:
    SDKManager() = delete;

    // True when the running version is under store review: no ads, no claim or skip button.
    [[nodiscard]] static bool& reviewMode();
};

}  // namespace zoofold
