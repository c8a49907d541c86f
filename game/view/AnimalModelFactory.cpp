/*
 * Turns a catalogue animal into a scene object and an icon id into a texture, each through a chain
 * of sources tried in order until one gives a result. The builders and the icon cache live in
 * per-engine state that all the methods share. Set the icon builder before icons are asked for: an
 * icon once made comes from the cache, and a later builder is not asked for it.
 */
#include "game/view/AnimalModelFactory.h"

#include <map>

namespace zoofold {

namespace {

struct FactoryState {
    AnimalModelFactory::ModelBuilder builder;
    AnimalModelFactory::IconBuilder iconBuilder;
    // Registered and generated icons share this map; the transparent comparator lets a string_view
    // be looked up without building a string.
    std::map<std::string, std::shared_ptr<const engine::Texture>, std::less<>> icons;
};

FactoryState& State(engine::Engine& engine) {
    return engine.State<FactoryState>();
}

// FNV-1a, so a name always gets the same colour.
std::uint32_t Hash(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace

void AnimalModelFactory::SetProceduralBuilder(engine::Engine& engine, ModelBuilder builder) {
    State(engine).builder = std::move(builder);
}

engine::GameObject* AnimalModelFactory::InstantiateModel(engine::Engine& engine,
                                                         const Animal& animal) {
    const std::string path = ModelTemplatePrefix + animal.Model;
    // A template that exists but yields no object falls through to the builder.
    if (engine.GetResources().HasTemplate(path))
        if (engine::GameObject* made = engine.GetResources().Instantiate(engine, path)) return made;
    if (const auto& builder = State(engine).builder)
        if (engine::GameObject* made = builder(engine, animal)) return made;
    engine.Log().Error("No model template '" + path + "' for " + animal.name);
    return nullptr;
}

void AnimalModelFactory::SetIconBuilder(engine::Engine& engine, IconBuilder builder) {
    State(engine).iconBuilder = std::move(builder);
}

void AnimalModelFactory::RegisterIcon(engine::Engine& engine, std::string icon,
                                      std::shared_ptr<const engine::Texture> texture) {
    // Assignment replaces an entry already there, so registering after a swatch was cached still
    // takes effect for later lookups.
    State(engine).icons[std::move(icon)] = std::move(texture);
}

std::shared_ptr<const engine::Texture> AnimalModelFactory::Icon(engine::Engine& engine,
                                                                std::string_view icon) {
    auto& icons = State(engine).icons;
    if (auto it = icons.find(icon); it != icons.end()) return it->second;
    if (const auto& builder = State(engine).iconBuilder)
        if (auto made = builder(engine, icon)) {
            icons.emplace(std::string(icon), made);
            return made;
        }
    const std::uint32_t h = Hash(icon);
    // Each channel adds seven bits of the hash to 96 and so stays within 96 to 223, never near
    // black or white.
    auto made = std::make_shared<engine::Texture>(
        engine::Texture::Solid(8, 8, static_cast<std::uint8_t>(96 + (h & 0x7f)),
                               static_cast<std::uint8_t>(96 + ((h >> 8) & 0x7f)),
                               static_cast<std::uint8_t>(96 + ((h >> 16) & 0x7f))));
    made->name = "Icons/" + std::string(icon);
    icons.emplace(std::string(icon), made);
    return made;
}

}  // namespace zoofold
