#pragma once
// Icons of the animals, rendered in software from their procedural models: a three-quarter view
// from the front on a transparent background, framed to the model's bounds. The factory asks
// for each icon once and keeps it for the engine's life.
#include <memory>
#include <string_view>

#include "engine/core/Engine.h"
#include "engine/render/Texture.h"
#include "game/catalogue/Animal.h"

namespace zoofold::content {

inline constexpr int IconSize = 128;

// The icon of `animal`, square, IconSize pixels.
[[nodiscard]] std::shared_ptr<const engine::Texture> RenderAnimalIcon(engine::Engine& engine,
                                                                      const Animal& animal,
                                                                      int size = IconSize);
// The icon whose id is `icon`: of the first catalogue record with that Icon id, or null.
[[nodiscard]] std::shared_ptr<const engine::Texture> BuildAnimalIcon(engine::Engine& engine,
                                                                     std::string_view icon);

}  // namespace zoofold::content
