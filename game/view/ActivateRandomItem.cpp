/*
 * Hides the whole list first, so the item shown by an earlier enable does not stay on beside the
 * new pick.
 */
#include "game/view/ActivateRandomItem.h"

#include "engine/scene/Random.h"

namespace zoofold {

void ActivateRandomItem::OnEnable() {
    if (items.empty()) return;
    for (auto& item : items)
        if (auto* o = item.Get()) o->SetActive(false);
    const int pick = engine::Random::Of(GetEngine()).RangeInt(0, static_cast<int>(items.size()));
    if (auto* o = items[static_cast<std::size_t>(pick)].Get()) o->SetActive(true);
}

}  // namespace zoofold
