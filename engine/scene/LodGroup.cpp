/*
 * Switches the objects of the levels on or off, skipping handles that give no object; a forced
 * index past the last level turns them all off.
 */
#include "engine/scene/LodGroup.h"

#include "engine/core/GameObject.h"

namespace engine {

void LodGroup::ForceLOD(int index) {
    forced_ = index < 0 ? -1 : index;
    Show();
}

void LodGroup::Show() {
    const int shown = ShownLevel();
    for (std::size_t i = 0; i < levels.size(); ++i)
        for (auto& h : levels[i])
            if (GameObject* o = h.Get()) o->SetActive(static_cast<int>(i) == shown);
}

}  // namespace engine
