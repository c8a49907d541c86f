/*
 * Passes the chosen animals to the parts of the merge screen and winds the screen down on leaving.
 * The run-in is enabled last, when the runners and the hybrid have been handed over.
 */
#include "game/merge/ZoofoldScene.h"

#include "game/catalogue/ZoofoldManager.h"
#include "game/scheduler/CInvoker.h"

namespace zoofold {

void ZoofoldScene::OnStart() {
    Animal* merged = ZoofoldManager::mergeScene_merged();
    if (AnimalRunningIntoTheMiddle* run = runningAnim.Get()) {
        run->animal_a = ZoofoldManager::mergeScene_a();
        run->Animal_b = ZoofoldManager::mergeScene_b();
    }
    if (MergeAnimationScript* script = mergeAnimation.Get()) script->SetAnimal(merged);
    if (AnimalDataViewer* viewer = dataViewer.Get()) viewer->SetAnimal(merged);
    if (AnimalRunningIntoTheMiddle* run = runningAnim.Get()) run->SetEnabled(true);
}

void ZoofoldScene::LoadMainScene(bool skipad) {
    ZoofoldManager::LoadMainScene(ZoofoldManager::mergeScene_merged(), skipad);
    // The flag ends the frame loops; CancelAll deals with the delayed calls, which do not check
    // it.
    MergeAnimationScript::cancelAnimation() = true;
    CInvoker::CancelAll();
}

}  // namespace zoofold
