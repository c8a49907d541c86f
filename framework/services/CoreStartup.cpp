/*
 * Ties Core to the engine's life. Install adds the start-up hooks; the second creates a persistent
 * object with the quit listener, then starts Core, and the listener stops Core on quit.
 */
#include "framework/services/CoreStartup.h"

#include <exception>
#include <limits>

#include "engine/core/Engine.h"
#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "framework/threading/ThreadUtility.h"

namespace tessary {

CoreQuitListener::CoreQuitListener() {
    SetExecutionOrder(std::numeric_limits<int>::max());
}

void CoreQuitListener::OnApplicationQuit() {
    // Core may not be running at quit, for instance after a failed start.
    if (Core::IsInitialized()) Core::Deinitialize();
}

void CoreStartup::Install(engine::Engine& engine) {
    ThreadUtility::InstallStartupHook(engine);
    engine.AddStartupHook([](engine::Engine& running) {
        engine::GameObject& object = running.CreateObject(CoreObjectName);
        object.KeepAcrossLoads();
        object.AddComponent<CoreQuitListener>();
        // A failed start is logged and goes no further.
        try {
            Core::StartAutomatically();
        } catch (const std::exception& error) {
            Log::ErrorFormat("Core start-up failed: {0}", error.what());
        }
    });
}

}  // namespace tessary
