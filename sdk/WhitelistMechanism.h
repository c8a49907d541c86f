#pragma once
// Answers whether a Facebook app is installed, by asking the package manager for each app's
// launch intent, and starts Android activities for intent actions. A child of "Ravelin".
#include <array>
#include <string_view>

#include "engine/core/Component.h"

namespace ravelin {

class WhitelistMechanism final : public engine::Component {
  public:
    static constexpr const char* ObjectName = "WhitelistMechanism";
    static constexpr std::array<const char*, 4> FacebookPackages{
        "com.facebook.orca", "com.facebook.mlite", "com.facebook.lite", "com.facebook.katana"};

    // The single component, while it exists.
    [[nodiscard]] static WhitelistMechanism* Instance();

    [[nodiscard]] bool IsFacebookAppInstalled() const;
    // Whether the package manager has a launch intent for the package; false on any error.
    [[nodiscard]] static bool IsPackageInstalled(std::string_view packageName);
    // Starts the activity of an intent action from the current activity; false on an error.
    static bool StartActivity(std::string_view intentAction);

  protected:
    void OnCreate() override;
    void OnDestroy() override;
};

}  // namespace ravelin
