#pragma once
// Makes the model and the icon of an animal. A model is the resource template "Models/" + the
// animal's Model id when one is registered, else what the procedural builder makes from the
// record; an icon is the texture registered for its Icon id, else what the icon builder renders, else
// a generated swatch.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Engine.h"
#include "engine/render/Texture.h"
#include "game/catalogue/Animal.h"

namespace zoofold {

class AnimalModelFactory {
  public:
    static constexpr const char* ModelTemplatePrefix = "Models/";
    using ModelBuilder = std::function<engine::GameObject*(engine::Engine&, const Animal&)>;
    using IconBuilder =
        std::function<std::shared_ptr<const engine::Texture>(engine::Engine&, std::string_view)>;

    AnimalModelFactory() = delete;

    // Builds models for animals without a registered template (the content's procedural art).
    static void SetProceduralBuilder(engine::Engine& engine, ModelBuilder builder);
    // A new root object with the animal's model, or null (with an error log) when neither a
    // template nor a builder can make it.
    static engine::GameObject* InstantiateModel(engine::Engine& engine, const Animal& animal);

    // Makes the pictures of icon ids without a registered texture (the content's rendered
    // icons); a builder returning null leaves the swatch.
    static void SetIconBuilder(engine::Engine& engine, IconBuilder builder);
    // Makes `texture` the picture of icon id `icon`.
    static void RegisterIcon(engine::Engine& engine, std::string icon,
                             std::shared_ptr<const engine::Texture> texture);
    // The icon's texture: the registered one, else the icon builder's, else a generated 8 x 8
    // swatch of a colour derived from the id; made once, so the same id always gives the same
    // texture object.
    [[nodiscard]] static std::shared_ptr<const engine::Texture> Icon(engine::Engine& engine,
                                                                     std::string_view icon);
};

}  // namespace zoofold
