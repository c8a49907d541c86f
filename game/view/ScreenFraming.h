#pragma once
// Framing a model in the part of the screen the UI leaves free: the model's box from its meshes,
// the largest free rectangle among the UI's rectangles, and where a camera has to stand to show
// a sphere inside that rectangle.
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/scene/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"

namespace zoofold {

// An axis-aligned box in world space.
struct WorldBounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};

    [[nodiscard]] glm::vec3 Center() const noexcept { return (min + max) * 0.5f; }
    // Half the diagonal: the radius of the sphere through the corners.
    [[nodiscard]] float Radius() const noexcept;
    void Add(const WorldBounds& other) noexcept;
};

// The box around every mesh of `model` and its active children; none without meshes.
[[nodiscard]] std::optional<WorldBounds> ModelBounds(engine::Engine& engine,
                                                     const engine::GameObject& model);

// The largest rectangle inside `screen` that overlaps none of `blockers`; `screen` itself when
// nothing covers it.
[[nodiscard]] engine::Rect LargestFreeRect(const engine::Rect& screen,
                                           std::span<const engine::Rect> blockers);

// The screen rectangles of the active ones among `rects`.
[[nodiscard]] std::vector<engine::Rect> ActiveScreenRects(
    std::span<const engine::Handle<engine::RectTransform>> rects);

// How far from a sphere's centre, and along which ray, `camera` (its rotation and field of
// view as they are) sees the sphere inside `free`, with `fill` of the rectangle's smaller
// half-extent used.
struct Framing {
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit, from the camera towards the centre
    float distance = 0.0f;
};
[[nodiscard]] Framing FrameSphere(const engine::Camera& camera, const engine::Rect& free,
                                  float radius, float fill = 0.85f);

}  // namespace zoofold
