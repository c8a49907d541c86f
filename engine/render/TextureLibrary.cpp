#include "engine/render/TextureLibrary.h"

#include "engine/core/Engine.h"

namespace engine {

TextureLibrary& TextureLibrary::Of(Engine& engine) {
    return engine.State<TextureLibrary>();
}

void TextureLibrary::Register(std::string name, std::shared_ptr<const Texture> texture) {
    if (texture)
        textures_[std::move(name)] = std::move(texture);
    else
        textures_.erase(name);
}

std::shared_ptr<const Texture> TextureLibrary::Find(std::string_view name) const {
    const auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : it->second;
}

}  // namespace engine
