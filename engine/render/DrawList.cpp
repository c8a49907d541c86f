/*
 * Compares draw lists field by field to tell whether two frames would come out alike. SameFrame
 * checks the view first, then the meshes, then the UI, and stops at the first difference. Shared
 * textures and mesh data are compared by pointer, so equal pictures held in separate objects count
 * as different.
 */
#include "engine/render/DrawList.h"

#include <algorithm>

namespace engine {

namespace {

bool SameCamera(const CameraView& a, const CameraView& b) noexcept {
    return a.view == b.view && a.projection == b.projection && a.fieldOfView == b.fieldOfView &&
           a.nearClip == b.nearClip && a.farClip == b.farClip && a.clearColor == b.clearColor &&
           a.clearDepthOnly == b.clearDepthOnly && a.targetTexture == b.targetTexture &&
           a.viewport == b.viewport && a.depth == b.depth && a.cullingMask == b.cullingMask;
}

bool SameLight(const SceneLight& a, const SceneLight& b) noexcept {
    return a.direction == b.direction && a.color == b.color && a.intensity == b.intensity &&
           a.ambient == b.ambient;
}

}  // namespace

bool SameLook(const MeshItem& a, const MeshItem& b) noexcept {
    return a.camera == b.camera && a.meshRef == b.meshRef && a.textureRef == b.textureRef &&
           a.color == b.color && a.world == b.world && a.mesh == b.mesh && a.texture == b.texture;
}

bool SameView(const DrawList& a, const DrawList& b) noexcept {
    // The frame number is left out, so lists built for different frames can still match.
    return a.screenWidth == b.screenWidth && a.screenHeight == b.screenHeight &&
           SameLight(a.light, b.light) &&
           std::equal(a.cameras.begin(), a.cameras.end(), b.cameras.begin(), b.cameras.end(),
                      SameCamera);
}

bool SameLook(const UiItem& a, const UiItem& b) noexcept {
    if (a.kind != b.kind || a.rect != b.rect || a.color != b.color || a.clipped != b.clipped)
        return false;
    // The clip rectangle matters only while clipping is on.
    if (a.clipped && a.clip != b.clip) return false;
    // Text is compared by its text fields and quads by theirs, so leftovers in the other half
    // cause no difference.
    if (a.kind == UiItemKind::Text)
        return a.fontSize == b.fontSize && a.alignment == b.alignment && a.bold == b.bold &&
               a.wrap == b.wrap && a.text == b.text;
    return a.texture == b.texture && a.uv == b.uv && a.fill == b.fill &&
           a.fillAmount == b.fillAmount && a.fillClockwise == b.fillClockwise &&
           a.sprite == b.sprite;
}

bool SameUi(const std::vector<UiItem>& a, const std::vector<UiItem>& b) noexcept {
    const auto same = [](const UiItem& x, const UiItem& y) { return SameLook(x, y); };
    // The four-iterator form compares lengths too: lists of unequal size differ instead of being
    // read past the end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

bool SameFrame(const DrawList& a, const DrawList& b) noexcept {
    const auto sameMesh = [](const MeshItem& x, const MeshItem& y) { return SameLook(x, y); };
    return SameView(a, b) &&
           std::equal(a.meshes.begin(), a.meshes.end(), b.meshes.begin(), b.meshes.end(),
                      sameMesh) &&
           SameUi(a.ui, b.ui);
}

}  // namespace engine
