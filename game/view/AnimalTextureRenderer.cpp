/*
 * Polls the screen size on each update against the size cached by the last Rebuild. Rebuild makes
 * one new texture, which the camera on the same object draws into and the listed raw images
 * display.
 */
#include "game/view/AnimalTextureRenderer.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Screen.h"

namespace zoofold {

void SpecialAnimalRenderer::OnStart() { Rebuild(); }

void SpecialAnimalRenderer::OnUpdate() {
    const engine::Screen& screen = engine::Screen::Of(GetEngine());
    if (screen.Width() != cached_width || screen.Height() != cached_height) Rebuild();
}

void SpecialAnimalRenderer::Rebuild() {
    const engine::Screen& screen = engine::Screen::Of(GetEngine());
    cached_width = screen.Width();
    cached_height = screen.Height();
    engine::Camera* camera = Owner().GetComponent<engine::Camera>();
    // Drops the camera's hold on the old texture before the new one is made; the images keep
    // theirs until the loop below.
    if (camera) camera->targetTexture.reset();
    // Colour is RGBA8; the renderer keeps a depth buffer per target.
    auto texture = engine::CreateRenderTexture(cached_width, cached_height, Owner().Name());
    if (camera) camera->targetTexture = texture;
    for (auto& image : imagesUsingTexture)
        if (auto* raw = image.Get()) raw->texture = texture;
}

}  // namespace zoofold
