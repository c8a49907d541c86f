#pragma once
// The game's UI pictures, painted procedurally at start-up into the texture library: rounded
// panels and buttons, the animal button backgrounds (base, hybrid, locked, video), the video
// badge, the selection outline, the pointing hint and the small icons.
#include "engine/core/Engine.h"

namespace zoofold::content {

// Registers every sprite id of `sprites` that has no picture yet.
void RegisterSpriteArt(engine::Engine& engine);

}  // namespace zoofold::content
