#pragma once
// The animation buttons under the model viewer: play one of the shown animal's clips on its
// model, and label the run button "Run" or "Fly" for the animal shown. It follows the viewer
// from its start, so it belongs on an object that is active with the screen, not on a panel that
// opens later.
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/view/AnimalModelViewer.h"

namespace zoofold {

class AnimationButtonManager : public engine::Component {
  public:
    engine::Handle<AnimalModelViewer> modelViewerReference;
    engine::Handle<engine::Image> RunImage;
    engine::Handle<engine::Image> FlyImage;
    engine::Handle<engine::Text> runOrFlyText;

    // Every animator of the shown model, inactive ones included, plays `name`.
    void PlayAnimation(std::string_view name);
    void PlayIdleAnimation();
    void PlayRunAnimation();
    void PlaySitAnimation();
    void PlaySpinAnimation();
    void PlayRollAnimation();
    void PlayBounceAnimation();

  protected:
    void OnStart() override;

  private:
    void OnAnimalChanged(Animal* animal);
    [[nodiscard]] Animal* Shown() const;
};

}  // namespace zoofold
