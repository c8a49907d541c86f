/*
 * Looks meshes up by id, first among those registered with this engine and then among the shared
 * built-in shapes. A registered mesh therefore hides a built-in of the same name until it is
 * removed.
 */
#include "engine/render/MeshLibrary.h"

#include "engine/core/Engine.h"
#include "engine/render/MeshPrimitives.h"

namespace engine {

MeshLibrary& MeshLibrary::Of(Engine& engine) {
    return engine.State<MeshLibrary>();
}

void MeshLibrary::Register(std::string id, std::shared_ptr<const Mesh> mesh) {
    if (mesh)
        meshes_[std::move(id)] = std::move(mesh);
    else
        meshes_.erase(id);
}

bool MeshLibrary::Contains(std::string_view id) const {
    return meshes_.find(id) != meshes_.end() || MeshPrimitives::Find(id);
}

std::shared_ptr<const Mesh> MeshLibrary::Find(std::string_view id) const {
    if (const auto it = meshes_.find(id); it != meshes_.end()) return it->second;
    return MeshPrimitives::Find(id);
}

// The bare pointer does not keep the mesh alive: the item or the library must hold it while it is
// used.
const Mesh* MeshLibrary::Resolve(const MeshItem& item) const {
    if (item.meshRef) return item.meshRef.get();
    if (const auto it = meshes_.find(item.mesh); it != meshes_.end()) return it->second.get();
    // Built-in meshes live as long as the program.
    return MeshPrimitives::Find(item.mesh).get();
}

}  // namespace engine
