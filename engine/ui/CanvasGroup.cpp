/*
 * Computes an object's combined fade and input state by walking its ancestor chain anew on each
 * call.
 */
#include "engine/ui/CanvasGroup.h"

#include <vector>

#include "engine/core/GameObject.h"

namespace engine {

GroupState CanvasGroup::Apply(const GroupState& outer) const noexcept {
    GroupState s = ignoreParentGroups ? GroupState{} : outer;
    s.alpha *= alpha;
    s.interactable = s.interactable && interactable;
    s.blocksRaycasts = s.blocksRaycasts && blocksRaycasts;
    return s;
}

GroupState CanvasGroup::Effective(const GameObject& object) {
    // Collect the groups bottom-up until one ignores its parents, then apply them top-down.
    std::vector<const CanvasGroup*> groups;
    for (const GameObject* o = &object; o; o = o->Parent()) {
        bool stop = false;
        for (auto* g : o->GetComponents<CanvasGroup>())
            if (g->Enabled()) {
                groups.push_back(g);
                // The flag is acted on after the inner loop, so the other enabled groups on this
                // object still count.
                stop = stop || g->ignoreParentGroups;
            }
        if (stop) break;
    }
    GroupState s;
    // Starts from alpha 1: nested groups of 0.5 and 0.4 give 0.2.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) s = (*it)->Apply(s);
    return s;
}

}  // namespace engine
