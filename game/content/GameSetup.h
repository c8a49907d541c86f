#pragma once
// Everything the game registers on a new engine: the data and effect templates, the procedural
// models, the render layer of the models, and the screens "Main" and "Merge".
#include "engine/core/Engine.h"

namespace zoofold {

void RegisterGame(engine::Engine& engine);

}  // namespace zoofold
