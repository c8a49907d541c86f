#include "game/content/StageArea.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"

namespace zoofold::content {

namespace {

// The screen builders' bands: those hanging from the top and those standing on the bottom
// edge (the tabs stand on the lower panels).
constexpr const char* TopBands[] = {"TopBar"};
constexpr const char* BottomBands[] = {"Tabs", "MergeMenu", "ResultPanel"};

}  // namespace

engine::Rect FreeStageRect(engine::Engine& engine) {
    const engine::Screen& screen = engine::Screen::Of(engine);
    const auto width = static_cast<float>(screen.Width());
    float top = static_cast<float>(screen.Height());
    float bottom = 0;
    for (const char* path : TopBands)
        if (const engine::GameObject* o = engine.FindObject(path))
            top = std::min(top, engine::RectTransform::FrameOf(*o).ScreenRect().y);
    for (const char* path : BottomBands)
        if (const engine::GameObject* o = engine.FindObject(path))
            bottom = std::max(bottom, engine::RectTransform::FrameOf(*o).ScreenRect().YMax());
    return {0, bottom, width, std::max(0.0f, top - bottom)};
}

}  // namespace zoofold::content
