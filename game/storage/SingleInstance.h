#pragma once
// The single-instance accessor shared by the game's process-wide managers: the held instance,
// else the one existing component (renamed after its class), else a new kept object.
#include <string>
#include <string_view>

#include "engine/core/Engine.h"

namespace zoofold {

template <class T>
T& SingleInstance(engine::Engine& engine, engine::Handle<T>& held, std::string_view className) {
    if (T* current = held.Get()) return *current;
    auto found = engine.FindObjectsOfType<T>(true);
    if (found.size() == 1) {
        held = found.front();
        found.front()->Owner().SetName(std::string(className));
        return *found.front();
    }
    if (found.size() > 1) {
        engine.Log().Error("Class " + std::string(className) +
                           " exists multiple times in violation of singleton pattern. Destroying "
                           "all copies");
        for (T* copy : found) engine.Destroy(copy);
    }
    engine::GameObject& object = engine.CreateObject(std::string(className));
    T& made = object.AddComponent<T>();
    object.KeepAcrossLoads();
    held = &made;
    return made;
}

}  // namespace zoofold
