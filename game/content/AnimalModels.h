#pragma once
// The procedural animal models: low-poly parts under a "Pivot" (body with belly and markings,
// head with eyes, snout, ears and extras, legs or tentacles, wings or flippers, tail, fins),
// built from the animal's look (a hybrid's head side from parent A, body side from parent B), a
// low-detail stand-in as a second level of detail, and an animator with a clip for every clip
// name the record uses.
#include <memory>
#include <string_view>

#include "engine/core/Engine.h"
#include "engine/scene/AnimationClip.h"
#include "game/catalogue/Animal.h"

namespace zoofold::content {

// A new root object "Model:<name>" with the animal's parts and clips.
engine::GameObject* BuildAnimalModel(engine::Engine& engine, const Animal& animal);

// The clip `name` of the procedural models; its motion follows the name ("Run", "Fly", "Sit",
// "Spin", "Bounce", "Roll"; anything else idles).
std::shared_ptr<const engine::AnimationClip> AnimalClip(std::string_view name);

}  // namespace zoofold::content
