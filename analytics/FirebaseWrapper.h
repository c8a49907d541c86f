#pragma once
// Chooses the platform implementation of Firebase analytics: the first registered class, made
// once per running engine.
#include <memory>

#include "analytics/IFirebaseService.h"
#include "analytics/PlatformImplementations.h"

namespace tessary {

class FirebaseWrapper : public PlatformImplementations<IFirebase> {
  public:
    // Throws std::runtime_error("No Firebase implementation found.") when none is registered.
    [[nodiscard]] static std::shared_ptr<IFirebase> FirebaseShared() {
        return Instance("No Firebase implementation found.");
    }
    [[nodiscard]] static IFirebase& Firebase() { return *FirebaseShared(); }
};

}  // namespace tessary
