#pragma once
// Draws a mesh at its object's transform for every camera that sees the object's layer: a mesh
// id from the asset set (procedural shapes such as "cube", "sphere", "capsule"), a colour and an
// optional texture.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class MeshRenderer : public Component {
  public:
    MeshRenderer() = default;
    explicit MeshRenderer(std::string meshId, Color meshColor = Color::White())
        : mesh(std::move(meshId)), color(meshColor) {}

    std::string mesh;
    Color color = Color::White();
    std::string texture;
    std::shared_ptr<const Texture> textureRef;

  protected:
    void OnCreate() override;
};

}  // namespace engine
