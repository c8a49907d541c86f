#pragma once
// A small screen the runner loads while the game's own screens are not registered.
#include "engine/core/Engine.h"

namespace zoofold {

inline constexpr const char* BuiltInScreenName = "Boot";

void RegisterBuiltInScreen(engine::Engine& engine);

}  // namespace zoofold
