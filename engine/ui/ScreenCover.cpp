/*
 * Keeps the enabled covers in a list held by the engine and reduces it on request to one height.
 * Enabling adds a handle, disabling removes it.
 */
#include "engine/ui/ScreenCover.h"

#include <algorithm>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

// The covers enabled now; a handful at most, so a list is searched.
struct ScreenCovers {
    std::vector<Handle<ScreenCover>> active;
};

}  // namespace

void ScreenCover::OnEnable() {
    GetEngine().State<ScreenCovers>().active.emplace_back(this);
}

void ScreenCover::OnDisable() {
    auto& active = GetEngine().State<ScreenCovers>().active;
    std::erase_if(active, [this](const Handle<ScreenCover>& h) { return h.Raw() == this; });
}

float ScreenCover::BottomPixels(Engine& engine) {
    const ScreenCovers* covers = engine.FindState<ScreenCovers>();
    // FindState may give null, and then no cover counts.
    if (!covers) return 0.0f;
    // Starting at 0 sets the floor: tops of 90 and 120 give 120, a lone top of -5 gives 0.
    float top = 0.0f;
    for (const Handle<ScreenCover>& h : covers->active)
        if (const ScreenCover* cover = h.Get())
            top = std::max(top, RectTransform::FrameOf(cover->Owner()).ScreenRect().YMax());
    return top;
}

}  // namespace engine
