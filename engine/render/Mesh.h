#pragma once
// Triangle geometry the renderer draws: positions with optional normals, vertex colours and
// texture coordinates, three indices per triangle. Front faces wind clockwise as seen from the
// front, so cross(b - a, c - a) points out of the surface.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/ui/UiTypes.h"

namespace engine {

struct Mesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;  // one per position; empty: each face lit by its own normal
    std::vector<Color> colors;       // one per position; empty: white
    std::vector<glm::vec2> uvs;      // one per position, origin at the picture's bottom left
    std::vector<std::uint32_t> indices;
    // Drawn in its colours as they are, without lighting (particles, glows).
    bool unlit = false;
    // Back faces are drawn too instead of being culled.
    bool doubleSided = false;

    [[nodiscard]] std::size_t TriangleCount() const noexcept { return indices.size() / 3; }
    // Empty when the mesh is well formed, otherwise what is wrong with it.
    [[nodiscard]] std::string Validate() const;
    // Sets every vertex normal to the average of the normals of the faces that use it.
    void RecalculateNormals();
    // Appends `other` (its indices shifted past this mesh's vertices); attribute arrays that
    // only one side has are filled with defaults.
    void Append(const Mesh& other);
};

}  // namespace engine
