#pragma once
// Applies layout groups and content size fitters, parents before children. The event system
// and the draw list run it for every canvas before hit tests and drawing; code that reads rects
// right after changing a layout calls ForceRebuildLayoutImmediate.
#include "engine/ui/RectTransform.h"

namespace engine {

class Engine;
class GameObject;

class LayoutRebuilder {
  public:
    // Lays out `root` and its active subtree now.
    static void ForceRebuildLayoutImmediate(RectTransform& root);
    // Lays out every active root canvas.
    static void RebuildAll(Engine& engine);

  private:
    static void Rebuild(GameObject& object, const RectFrame& parentFrame, bool isRootCanvas);
};

}  // namespace engine
