/*
 * Watches for the back keys each frame and, on a press, runs the first closer in list order that
 * reports itself open.
 */
#include "game/ui/BackKey.h"

#include "engine/core/Engine.h"

namespace zoofold {

bool BackKey::Back() {
    for (const Closer& c : closers)
        if (c.isOpen && c.isOpen()) {
            if (c.close) c.close();
            return true;
        }
    return false;
}

void BackKey::OnUpdate() {
    const engine::Input& input = GetEngine().GetInput();
    for (std::string_view key : Keys)
        if (input.KeyPressedThisFrame(key)) {
            // Returning here makes both keys in one frame count as one press.
            Back();
            return;
        }
}

}  // namespace zoofold
