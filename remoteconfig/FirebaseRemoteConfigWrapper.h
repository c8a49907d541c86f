#pragma once
// Chooses the platform implementation of remote configuration: the first registered class, made
// once per running engine.
#include <memory>

#include "analytics/PlatformImplementations.h"
#include "remoteconfig/IFirebaseRemoteConfig.h"

namespace tessary {

class FirebaseRemoteConfigWrapper : public PlatformImplementations<IFirebaseRemoteConfig> {
  public:
    // Throws std::runtime_error("No Firebase Remote Config implementation found.") when none is
    // registered.
    [[nodiscard]] static std::shared_ptr<IFirebaseRemoteConfig> FirebaseRemoteConfig() {
        return Instance("No Firebase Remote Config implementation found.");
    }
};

}  // namespace tessary
