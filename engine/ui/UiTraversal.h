#pragma once
// Walks the UI trees of the active root canvases in draw order (canvas sort order, then
// depth-first: parents before children, later siblings on top) with the frame, canvas-group
// state and clip of each graphic. Drawing and hit testing both read this one walk.
#include <cstdint>
#include <vector>

#include "engine/render/DrawList.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Canvas;
class Engine;

struct UiEntry {
    Graphic* graphic = nullptr;
    GameObject* object = nullptr;
    const Canvas* canvas = nullptr;
    RectFrame frame;
    Rect rect;  // screen pixels
    glm::vec2 pivot{0.5f};
    GroupState group;
    bool clipped = false;
    Rect clip;
};

// Every enabled graphic on an active object under an active, enabled root canvas, back to front.
[[nodiscard]] std::vector<UiEntry> CollectUi(Engine& engine);

// How many times CollectUi walked the engine's UI.
[[nodiscard]] std::int64_t UiWalks(Engine& engine);

// The draw items of the UI, back to front; items drawn fully transparent are left out.
void AppendUiItems(Engine& engine, std::vector<UiItem>& out);

}  // namespace engine
