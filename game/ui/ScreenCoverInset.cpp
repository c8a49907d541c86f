#include "game/ui/ScreenCoverInset.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScreenCover.h"

namespace zoofold {

void ScreenCoverInset::Apply() {
    engine::RectTransform* rect = engine::RectTransform::Of(Owner());
    const engine::GameObject* parent = Owner().Parent();
    if (!rect || !parent) return;
    if (!authored_) {
        authored_ = true;
        authoredPosition_ = rect->anchoredPosition();
        authoredSize_ = rect->sizeDelta();
    }
    const float coverTop = engine::ScreenCover::BottomPixels(GetEngine());
    if (coverTop <= 0.0f && inset_ == 0.0f) return;  // nothing covers the screen, nothing to undo
    const engine::RectFrame frame = engine::RectTransform::FrameOf(*parent);
    const engine::Rect area = frame.ScreenRect();
    const float covered = coverTop - area.y;
    float inset = 0.0f;
    if (covered > 0.0f && frame.scale.y > 0.0f)
        inset = std::min(covered, area.height) / frame.scale.y;
    if (std::abs(inset - inset_) < 0.01f) return;
    inset_ = inset;
    // The top edge stays where it was authored: the height shrinks by the inset and the pivot
    // moves with the bottom edge's share of it.
    rect->SetSizeDelta({authoredSize_.x, authoredSize_.y - inset});
    rect->SetAnchoredPosition({authoredPosition_.x, authoredPosition_.y + inset * rect->pivot().y});
}

}  // namespace zoofold
