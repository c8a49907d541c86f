/*
 * Attaches scene rendering to the engine when a mesh renderer is created.
 */
#include "engine/scene/MeshRenderer.h"

#include "engine/scene/SceneRendering.h"

namespace engine {

void MeshRenderer::OnCreate() {
    SceneRendering::Attach(GetEngine());
}

}  // namespace engine
