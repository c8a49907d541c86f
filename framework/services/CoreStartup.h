#pragma once
// The framework's start-up in an application: once the first screen has loaded, the engine's
// start-up hook records the main thread and lets Core start itself (initializeCoreAutomatically);
// when the application quits, Core stops its services.
#include "engine/core/Component.h"

namespace engine {
class Engine;
}

namespace tessary {

class CoreStartup {
  public:
    static constexpr const char* CoreObjectName = "Tessary Core";

    // Adds the start-up hooks to `engine` (before its first screen is loaded).
    static void Install(engine::Engine& engine);
};

// On the persistent "Tessary Core" object. It hears the application quit after every other
// component, so the services are stopped once everything else has been told.
class CoreQuitListener final : public engine::Component {
  public:
    CoreQuitListener();

  protected:
    void OnApplicationQuit() override;
};

}  // namespace tessary
