#pragma once
// Start-up of the merge screen: hands the pair and the hybrid to the run-in, the sequence and
// the result panel, then starts the run-in. LoadMainScene leaves the screen and stops whatever
// of the sequence is still running or scheduled.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "game/merge/AnimalRunningIntoTheMiddle.h"
#include "game/merge/MergeAnimationScript.h"
#include "game/ui/AnimalDataViewer.h"

namespace zoofold {

class ZoofoldScene : public engine::Component {
  public:
    engine::Handle<AnimalRunningIntoTheMiddle> runningAnim;
    engine::Handle<MergeAnimationScript> mergeAnimation;
    engine::Handle<AnimalDataViewer> dataViewer;

    // Back to "Main" showing the hybrid first; `skipad` true never requests an interstitial.
    void LoadMainScene(bool skipad);

  protected:
    void OnStart() override;
};

}  // namespace zoofold
