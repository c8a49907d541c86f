#pragma once
// What the engine hands each frame's draw list to: a window, an offscreen target, a recorder.
#include <filesystem>

#include "engine/render/DrawList.h"

namespace engine {

class IRenderer {
  public:
    virtual ~IRenderer() = default;
    // Draws one frame.
    virtual void Render(const DrawList& list) = 0;
    // Writes the last drawn frame as a PNG; false when it could not.
    [[nodiscard]] virtual bool Screenshot(const std::filesystem::path& path) = 0;
};

}  // namespace engine
