#pragma once
// Work on pictures put off until they are first shown: whoever hands out a placeholder texture
// registers what fills it, and the UI walk starts that work the first frame the picture is on
// screen (inside its clip, not fully transparent). Started work runs once, after the walk.
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/Texture.h"

namespace engine {

class Engine;

class TextureRequests {
  public:
    [[nodiscard]] static TextureRequests& Of(Engine& engine);

    // `start` runs, once, after the walk that first finds `texture` on screen.
    void WhenShown(const std::shared_ptr<const Texture>& texture, std::function<void()> start);
    // The walk found `texture` on screen.
    void Shown(const Texture* texture);
    // Runs the work of the pictures found since the last call.
    void StartShown();
    [[nodiscard]] bool Waiting() const noexcept { return !waiting_.empty(); }
    [[nodiscard]] std::size_t WaitingCount() const noexcept { return waiting_.size(); }

  private:
    struct Entry {
        std::weak_ptr<const Texture> texture;
        std::function<void()> start;
    };
    std::unordered_map<const Texture*, Entry> waiting_;
    std::vector<std::function<void()>> due_;
};

}  // namespace engine
