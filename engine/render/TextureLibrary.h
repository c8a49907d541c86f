#pragma once
// The named pictures of one engine: the sprites images name and the textures meshes name.
// Generated art registers its pictures here; the renderer looks them up by name.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/render/Texture.h"

namespace engine {

class Engine;

class TextureLibrary {
  public:
    [[nodiscard]] static TextureLibrary& Of(Engine& engine);

    // Adds or replaces the picture under `name`; null removes it.
    void Register(std::string name, std::shared_ptr<const Texture> texture);
    // The picture registered under `name`, or null.
    [[nodiscard]] std::shared_ptr<const Texture> Find(std::string_view name) const;
    [[nodiscard]] std::size_t Count() const noexcept { return textures_.size(); }

  private:
    std::map<std::string, std::shared_ptr<const Texture>, std::less<>> textures_;
};

}  // namespace engine
