#pragma once
// Class-level state of the store and the file layer: one per running engine (so every test
// starts fresh), one for the process when no engine runs (tools).
#include "engine/core/Engine.h"

namespace tessary {

template <class T>
[[nodiscard]] T& EngineState() {
    if (engine::Engine* running = engine::Engine::Current()) return running->State<T>();
    static T processWide;
    return processWide;
}

}  // namespace tessary
