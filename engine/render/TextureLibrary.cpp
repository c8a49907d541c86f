/*
 * Keeps the pictures of one engine in a map by name, where an entry may carry a future that the
 * first lookup waits for and then drops.
 */
#include "engine/render/TextureLibrary.h"

#include "engine/core/Engine.h"

namespace engine {

TextureLibrary& TextureLibrary::Of(Engine& engine) {
    return engine.State<TextureLibrary>();
}

void TextureLibrary::Register(std::string name, std::shared_ptr<const Texture> texture) {
    if (texture)
        textures_[std::move(name)] = {std::move(texture), {}};
    else
        textures_.erase(name);
}

void TextureLibrary::RegisterLater(std::string name, std::shared_ptr<const Texture> texture,
                                   std::shared_future<void> ready) {
    if (!texture) {
        textures_.erase(name);
        return;
    }
    textures_[std::move(name)] = {std::move(texture), std::move(ready)};
}

std::shared_ptr<const Texture> TextureLibrary::Find(std::string_view name) const {
    const auto it = textures_.find(name);
    if (it == textures_.end()) return nullptr;
    if (it->second.ready.valid()) {
        // Blocks the caller until the maker is done. The write that follows changes the entry from
        // a const method, so lookups have to come from one thread at a time.
        it->second.ready.wait();
        it->second.ready = {};
    }
    return it->second.texture;
}

}  // namespace engine
