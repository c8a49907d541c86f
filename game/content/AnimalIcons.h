#pragma once
// Icons of the animals, rendered in software from their procedural models: a three-quarter view
// from the front on a transparent background, framed to the model's bounds. The factory asks
// for each icon once and keeps it for the engine's life.
#include <filesystem>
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

// Where drawn icons are kept between runs: one file each, named by a hash of what it shows
// (the model's parts, their meshes, colours and placing, the view), so a changed catalogue
// record or changed art draws its icon anew.
inline constexpr const char* IconCacheFolder = "IconCache";
[[nodiscard]] std::filesystem::path IconCacheDirectory(engine::Engine& engine);

// Like BuildAnimalIcon, but drawn in the background: returns a transparent icon at once, whose
// pixels worker threads fill in (or read from the icon cache); it shows from the frame after
// they are done. Headless runs (batch mode) wait, at the start of each frame, for the icons
// asked for before the previous frame began, so what they draw does not depend on the threads'
// timing: an icon asked for before frame N shows in frame N + 1.
[[nodiscard]] std::shared_ptr<const engine::Texture> BuildAnimalIconLater(engine::Engine& engine,
                                                                          std::string_view icon);
// Like BuildAnimalIconLater, but asked for only when the UI first shows the icon on screen, so
// icons of a long list cost nothing until scrolled to.
[[nodiscard]] std::shared_ptr<const engine::Texture> BuildAnimalIconWhenShown(
    engine::Engine& engine, std::string_view icon);
// Icons asked for in the background and not yet filled in.
[[nodiscard]] int PendingAnimalIcons(engine::Engine& engine);
// Waits for every icon asked for in the background and fills them in.
void FinishAnimalIcons(engine::Engine& engine);
// Icons the background work drew, and those it read from the cache.
struct IconWork {
    int drawn = 0;
    int fromCache = 0;
};
[[nodiscard]] IconWork AnimalIconWork(engine::Engine& engine);

}  // namespace zoofold::content
