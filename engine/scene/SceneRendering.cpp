/*
 * Fills the draw list with what the scene's cameras see. Attach registers Collect as a source on
 * the render host, and the destructor takes it off again by its token. Collect goes through the
 * renderers and particles anew for each enabled camera, so an object seen by two cameras yields
 * two mesh items.
 */
#include "engine/scene/SceneRendering.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/Camera.h"
#include "engine/scene/Layers.h"
#include "engine/scene/MeshRenderer.h"
#include "engine/scene/ParticleSystem.h"

namespace engine {

void SceneRendering::Attach(Engine& engine) {
    SceneRendering& self = engine.State<SceneRendering>();
    if (self.engine_) return;
    self.engine_ = &engine;
    self.token_ =
        RenderHost::Of(engine).AddSceneSource([&engine](DrawList& out) { Collect(engine, out); });
}

// The host is looked up again rather than kept, and nothing is removed when the engine has none.
SceneRendering::~SceneRendering() {
    if (engine_ && token_)
        if (auto* host = engine_->FindState<RenderHost>()) host->RemoveSceneSource(token_);
}

void SceneRendering::Collect(Engine& engine, DrawList& out) {
    std::vector<Camera*> cameras;
    for (auto* c : engine.FindObjectsOfType<Camera>())
        if (c->Enabled()) cameras.push_back(c);
    // Cameras of equal depth keep the order in which they were found.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    if (cameras.empty()) return;

    const auto renderers = engine.FindObjectsOfType<MeshRenderer>();
    const auto systems = engine.FindObjectsOfType<ParticleSystem>();
    for (auto* camera : cameras) {
        // Taken before the push and from the size of the whole list, so it stays right when the
        // list already holds views: with 2 there, the first camera here gets 2.
        const int index = static_cast<int>(out.cameras.size());
        CameraView view;
        view.view = camera->ViewMatrix();
        view.projection = camera->ProjectionMatrix();
        view.fieldOfView = camera->fieldOfView;
        view.nearClip = camera->nearClipPlane;
        view.farClip = camera->farClipPlane;
        view.clearColor = camera->backgroundColor;
        view.clearDepthOnly = camera->clearDepthOnly;
        view.targetTexture = camera->targetTexture;
        view.depth = camera->depth;
        view.cullingMask = camera->cullingMask;
        out.cameras.push_back(view);
        for (auto* r : renderers) {
            if (!r->Enabled() || !InMask(camera->cullingMask, r->Owner().Layer())) continue;
            MeshItem item;
            item.mesh = r->mesh;
            item.world = r->GetTransform().WorldMatrix();
            item.color = r->color;
            item.texture = r->texture;
            item.textureRef = r->textureRef;
            item.camera = index;
            out.meshes.push_back(std::move(item));
        }
        for (auto* s : systems) {
            if (!s->Enabled() || !InMask(camera->cullingMask, s->Owner().Layer())) continue;
            for (const auto& p : s->Particles()) {
                MeshItem item;
                item.mesh = s->mesh;
                // Scaled first, then moved, so the size doesn't stretch the position: the vertex
                // (1, 0, 0) of a particle of size 2 at (5, 0, 0) lands at (7, 0, 0).
                item.world =
                    glm::scale(glm::translate(glm::mat4(1.0f), p.position), glm::vec3(p.size));
                item.color = p.color;
                item.camera = index;
                out.meshes.push_back(std::move(item));
            }
        }
    }
}

}  // namespace engine
