#pragma once
// The procedural animal models: low-poly parts under a "Pivot" (body with belly and markings,
// head with eyes, snout, ears and extras, legs or tentacles, wings or flippers, tail, fins),
// built from the animal's look (a hybrid's head side from parent A, body side from parent B), a
// low-detail stand-in as a second level of detail, and an animator with a clip for every clip
// name the record uses.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include "engine/core/Engine.h"
#include "engine/scene/AnimationClip.h"
#include "game/catalogue/Animal.h"
#include "game/content/AnimalLook.h"

namespace zoofold::content {

// A new root object "Model:<name>" with the animal's parts and clips.
engine::GameObject* BuildAnimalModel(engine::Engine& engine, const Animal& animal);

// One drawn part of a model's "Pivot": its mesh id, colour and placing relative to the pivot.
struct ModelPiece {
    std::string mesh;
    engine::Color colour;
    glm::mat4 world{1.0f};
};
// A part while the pieces are being made.
struct ModelPieceTree {
    std::string mesh;  // empty for a group
    engine::Color colour;
    glm::vec3 position{0.0f};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 scale{1.0f};
    std::vector<std::unique_ptr<ModelPieceTree>> children;
};
// The drawn parts of the model of `look` (a flier's wings when `flying`), as BuildAnimalModel
// places them, without the engine: any thread may call it.
[[nodiscard]] std::vector<ModelPiece> AnimalModelPieces(const AnimalLook& look, bool flying);
// Registers the meshes the pieces name (on the main thread, before their meshes are looked up).
void RegisterAnimalArtMeshes(engine::Engine& engine);
// The mesh ids the pieces name.
[[nodiscard]] std::vector<std::string> AnimalArtMeshIds();

// The clip `name` of the procedural models; its motion follows the name ("Run", "Fly", "Sit",
// "Spin", "Bounce", "Roll"; anything else idles).
std::shared_ptr<const engine::AnimationClip> AnimalClip(std::string_view name);

}  // namespace zoofold::content
