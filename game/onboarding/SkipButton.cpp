/*
 * Hides the skip control or prepares it at start, then turns a press into a jump to the main scene
 * through the merge scene found at start. With points in store a press spends one at once; with
 * none, the rewarded video's callback refills the store first. Both routes end in Skip, which
 * redraws the count before loading.
 */
#include "game/onboarding/SkipButton.h"

#include <fmt/format.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/ui/Text.h"
#include "game/ads/SDKManager.h"
#include "game/ads/ZoofoldManagerAds.h"
#include "game/ads/ZoofoldManagerAnalytics.h"
#include "game/merge/ZoofoldScene.h"
#include "game/progress/ProgressManager.h"

namespace zoofold {

void SkipButton::OnStart() {
    mergeScene = GetEngine().FindObjectOfType<ZoofoldScene>(true);
    if (ProgressManager::Level().Value() < FirstLevelWithSkips || SDKManager::reviewMode()) {
        Owner().SetActive(false);
        return;
    }
    if (!skipEverUsed.Value() && FingerPointer) FingerPointer->SetActive(true);
    ShowPoints();
}

void SkipButton::ShowPoints() {
    const int points = skipPoints.Value();
    if (SkipText) SkipText->text = fmt::format("({})", points);
    if (AddSkipsObject) AddSkipsObject->SetActive(points <= 0);
}

void SkipButton::OnSkipButtonPressed() {
    skipEverUsed = true;
    if (FingerPointer) FingerPointer->SetActive(false);
    if (skipPoints.Value() <= 0) {
        ZoofoldManager::Ads::EarnSkipPointsRV(
            [self = engine::Handle<SkipButton>(this)] {
                // The points are stored even when the screen went away meanwhile.
                if (auto* button = self.Get()) {
                    // Assigned, not added: the video is requested only when no points are left.
                    button->skipPoints = PointsFromVideo;
                    button->Skip();
                } else {
                    // The same key and default as the skipPoints member, so a later button reads
                    // these points.
                    DatabasedVariable<int>("Skips", 3) = PointsFromVideo;
                }
                ZoofoldManager::Analytics::TrackEarnSkipPoints(PointsFromVideo);
            },
            {});
        return;
    }
    // With 3 points stored, this stores 2, the label reads "(2)" and analytics receives 2.
    skipPoints = skipPoints.Value() - 1;
    Skip();
    ZoofoldManager::Analytics::TrackUseSkipPoint(skipPoints.Value());
}

void SkipButton::Skip() {
    ShowPoints();
    if (mergeScene) mergeScene->LoadMainScene(true);
}

}  // namespace zoofold
