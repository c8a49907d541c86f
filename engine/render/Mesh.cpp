/*
 * Checks, relights and joins indexed triangle meshes. RecalculateNormals reads positions through
 * the indices without a range test, so it needs a mesh that passes Validate.
 */
#include "engine/render/Mesh.h"

#include <glm/geometric.hpp>

namespace engine {

std::string Mesh::Validate() const {
    const std::size_t n = positions.size();
    if (indices.size() % 3 != 0) return "index count is not a multiple of 3";
    for (const auto i : indices)
        if (i >= n)
            return "index " + std::to_string(i) + " past " + std::to_string(n) + " vertices";
    if (!normals.empty() && normals.size() != n) return "normal count differs from vertex count";
    if (!colors.empty() && colors.size() != n) return "colour count differs from vertex count";
    if (!uvs.empty() && uvs.size() != n) return "uv count differs from vertex count";
    return {};
}

void Mesh::RecalculateNormals() {
    normals.assign(positions.size(), glm::vec3(0.0f));
    // A trailing group of fewer than three indices is skipped.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const auto a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // Unnormalised: larger faces weigh more.
        const glm::vec3 face = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += face;
        normals[b] += face;
        normals[c] += face;
    }
    for (auto& n : normals) {
        const float len = glm::length(n);
        // A vertex that no face uses, or whose faces cancel out, has a zero sum and gets straight
        // up instead of a division by zero.
        n = len > 0 ? n / len : glm::vec3(0, 1, 0);
    }
}

// Joins geometry only; the unlit and doubleSided flags stay as they are here.
void Mesh::Append(const Mesh& other) {
    const std::size_t base = positions.size();
    const std::size_t total = base + other.positions.size();
    auto merge = [&](auto& mine, const auto& theirs, auto fill) {
        if (mine.empty() && theirs.empty()) return;
        // Pads this mesh's side first: 3 vertices without colours joined with 4 coloured ones give
        // 3 whites followed by the 4 colours.
        mine.resize(base, fill);
        if (theirs.empty())
            mine.resize(total, fill);
        else
            mine.insert(mine.end(), theirs.begin(), theirs.end());
    };
    // Missing normals become zero here; RecalculateNormals can fill them afterwards.
    merge(normals, other.normals, glm::vec3(0.0f));
    merge(colors, other.colors, Color::White());
    merge(uvs, other.uvs, glm::vec2(0.0f));
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    indices.reserve(indices.size() + other.indices.size());
    // With 3 vertices already here, the other mesh's index 0 becomes 3.
    for (const auto i : other.indices) indices.push_back(static_cast<std::uint32_t>(base + i));
}

}  // namespace engine
