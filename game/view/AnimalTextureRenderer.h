#pragma once
// SpecialAnimalRenderer: renders its camera into a texture of the screen's size and hands that
// texture to UI raw images; remakes it whenever the screen size changes.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/ui/Graphic.h"

namespace zoofold {

class SpecialAnimalRenderer : public engine::Component {
  public:
    int cached_width = 0;
    int cached_height = 0;
    std::vector<engine::Handle<engine::RawImage>> imagesUsingTexture;

  protected:
    void OnStart() override;
    void OnUpdate() override;

  private:
    void Rebuild();
};

}  // namespace zoofold
