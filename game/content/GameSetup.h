#pragma once
// Everything the game registers on a new engine: the data and effect templates, the procedural
// models, the render layer of the models, and the screens "Main" and "Merge".
#include <string>

#include "engine/core/Engine.h"

namespace zoofold {

void RegisterGame(engine::Engine& engine);

// Loads the catalogue and reads the level ladder, so the runner can stop before the first frame;
// returns the error text naming the file and the record or entry, empty when both are sound.
[[nodiscard]] std::string LoadGameDataOrError(engine::Engine& engine);

}  // namespace zoofold
