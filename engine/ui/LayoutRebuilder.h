#pragma once
// Applies layout groups and content size fitters, parents before children. Layout inputs
// (rectangles' sizes, groups, fitters, the hierarchy, a canvas's screen frame, a fitted text)
// mark the nearest rectangle whose layout depends on them; RebuildDirty lays out only those
// subtrees. The event system and the draw list run it before hit tests and drawing; code that
// reads rects right after changing a layout calls ForceRebuildLayoutImmediate.
#include <cstdint>

#include "engine/ui/RectTransform.h"

namespace engine {

class Engine;
class GameObject;

// What the layout did since the engine started.
struct LayoutStats {
    std::int64_t rebuilds = 0;  // subtrees laid out
    std::int64_t objectsLaidOut = 0;
};

class LayoutRebuilder {
  public:
    // Lays out `root` and its active subtree now.
    static void ForceRebuildLayoutImmediate(RectTransform& root);
    // Lays out every active root canvas.
    static void RebuildAll(Engine& engine);
    // Lays out the subtrees marked since the last call.
    static void RebuildDirty(Engine& engine);

    // `object`'s size or layout settings changed: its subtree is laid out again, from the
    // parent when a layout group of the parent places it.
    static void MarkLayoutDirty(GameObject& object);
    // `object` moved inside its parent: only a layout group of the parent cares.
    static void MarkPlacementChanged(GameObject& object);

    [[nodiscard]] static LayoutStats Stats(Engine& engine);

  private:
    struct State;
    static void Rebuild(State& state, GameObject& object, const RectFrame& parentFrame,
                        bool isRootCanvas);
    static void RebuildSubtree(State& state, GameObject& root);
    static void Queue(State& state, GameObject& root);
};

}  // namespace engine
