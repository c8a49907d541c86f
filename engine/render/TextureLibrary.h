#pragma once
// The named pictures of one engine: the sprites images name and the textures meshes name.
// Generated art registers its pictures here; the renderer looks them up by name.
#include <future>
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
    // Adds a picture another thread is still making: `texture` is complete once `ready` is, and
    // the first Find waits for that.
    void RegisterLater(std::string name, std::shared_ptr<const Texture> texture,
                       std::shared_future<void> ready);
    // The picture registered under `name`, or null.
    [[nodiscard]] std::shared_ptr<const Texture> Find(std::string_view name) const;
    [[nodiscard]] std::size_t Count() const noexcept { return textures_.size(); }

  private:
    struct Entry {
        std::shared_ptr<const Texture> texture;
        mutable std::shared_future<void> ready;  // valid until waited for
    };
    std::map<std::string, Entry, std::less<>> textures_;
};

}  // namespace engine
