#pragma once
// The meshes of one engine by id: registered geometry (generated models) first, then the
// built-in shapes. A draw list's mesh item names one of these, or carries its own mesh.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/render/DrawList.h"
#include "engine/render/Mesh.h"

namespace engine {

class Engine;

class MeshLibrary {
  public:
    [[nodiscard]] static MeshLibrary& Of(Engine& engine);

    // Adds or replaces the mesh under `id`; a null mesh removes it.
    void Register(std::string id, std::shared_ptr<const Mesh> mesh);
    [[nodiscard]] bool Contains(std::string_view id) const;
    // The mesh registered under `id`, else the built-in shape of that name, else null.
    [[nodiscard]] std::shared_ptr<const Mesh> Find(std::string_view id) const;
    // What a mesh item draws: its own mesh when it has one, else its id looked up here.
    [[nodiscard]] const Mesh* Resolve(const MeshItem& item) const;

  private:
    std::map<std::string, std::shared_ptr<const Mesh>, std::less<>> meshes_;
};

}  // namespace engine
