#pragma once
// The part of the screen that the UI of the current screen leaves free for the 3D stage, so
// that cameras can frame their models inside it.
#include "engine/core/Engine.h"
#include "engine/ui/UiTypes.h"

namespace zoofold::content {

// Screen pixels, origin at the bottom left: the full width between the bottom of the top bar
// and the top of the highest lower panel, menu or card shown now ("Main": the tabs and panels,
// the merge menu while open; "Merge": the result card once shown). The whole screen when no
// such UI is active; zero height when the UI leaves nothing free.
[[nodiscard]] engine::Rect FreeStageRect(engine::Engine& engine);

}  // namespace zoofold::content
