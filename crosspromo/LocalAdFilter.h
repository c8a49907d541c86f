#pragma once
// Keeps house ads for apps already installed on the device off screen: a creation may be shown
// unless the current activity's package manager has a launch intent for its package.
#include "crosspromo/IAdFilter.h"

namespace tessary {

class LocalAdFilter final : public IAdFilter {
  public:
    void Initialize() override {}
    void Deinitialize() override {}
    // False when the package named by bundleId is installed; true otherwise, and when the query
    // fails.
    [[nodiscard]] bool CanShowAd(const AdFilterArgs& args) override;
};

// Shows every creation (no device to ask).
class EditorAdFilter final : public IAdFilter {
  public:
    void Initialize() override {}
    void Deinitialize() override {}
    [[nodiscard]] bool CanShowAd(const AdFilterArgs&) override { return true; }
};

}  // namespace tessary
