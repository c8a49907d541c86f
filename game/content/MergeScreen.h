#pragma once
// The authored "Merge" screen: the two runners and their run-in with timed camera cuts, the
// burst, the egg that grows, shakes and cracks into shell pieces (rigid bodies), the fourteen
// steps of the merge sequence, the result panel and the continue button.
//
// Wiring, built once in BuildMergeScreen: ZoofoldScene starts RunIn, whose meeting runners play
// MergeBurst and begin MergeSequence; the sequence's steps act on Egg, MagicFX, CameraRig,
// CameraBoom, the shell pieces, HybridViewer and ResultCanvas; ContinueButton ->
// ZoofoldScene.LoadMainScene(false), so leaving after the first minute may show "scene_load".
#include "engine/core/Engine.h"

namespace zoofold::content {

void BuildMergeScreen(engine::Engine& engine);

}  // namespace zoofold::content
