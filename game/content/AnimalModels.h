#pragma once
// The procedural animal models: a body, head, legs and tail (wings for fliers, a fin for water
// animals) under a "Pivot", with colours from the animal's name (a hybrid takes its head from
// parent A and its body from parent B), a low-detail stand-in as a second level of detail, and
// an animator with a clip for every clip name the record uses.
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
