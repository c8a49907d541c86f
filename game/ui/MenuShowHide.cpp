/*
 * Moves the panel each frame from wherever it is towards the place that Show selects, then matches
 * the icons to Show. No progress is stored, so flipping Show in mid-slide simply turns the panel
 * round.
 */
#include "game/ui/MenuShowHide.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/core/Engine.h"

namespace zoofold {

void MenuShowHide::OnUpdate() {
    engine::RectTransform* moving = mover.Get();
    engine::RectTransform* shown = ShowPosition.Get();
    engine::RectTransform* hidden = HidePosition.Get();
    if (moving && shown && hidden) {
        const glm::vec2 target = Show ? shown->anchoredPosition() : hidden->anchoredPosition();
        const float span = glm::length(shown->anchoredPosition() - hidden->anchoredPosition());
        const glm::vec2 offset = target - moving->anchoredPosition();
        const float distance = glm::length(offset);
        // The share of the full way still left; two places that coincide count as 1 instead of
        // dividing by zero.
        const float fraction = span > 0 ? distance / span : 1.0f;
        const float step = std::max(0.1f, fraction) * MoveSpeed *
                           static_cast<float>(GetEngine().GetTime().DeltaTime());
        // Lands exactly on the target once a step would reach it, which prevents overshoot and a
        // division by a zero distance.
        moving->SetAnchoredPosition(distance <= step || distance <= 0
                                        ? target
                                        : moving->anchoredPosition() + offset / distance * step);
    }
    if (engine::Image* image = showImage.Get()) image->Owner().SetActive(Show);
    if (engine::Image* image = hideImage.Get()) image->Owner().SetActive(!Show);
}

}  // namespace zoofold
