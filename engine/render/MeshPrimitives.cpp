/*
 * Generates the built-in shapes with positions, normals and texture coordinates. Round shapes
 * start as a profile of radii and heights that AddLathe turns around the Y axis; flat ones are
 * laid out vertex by vertex. Triangles go through AddTriangle, which picks the winding from an
 * outward direction, so the builders need not order the corners themselves. Find builds the shapes
 * once, with their default detail, and then hands out the same shared meshes.
 */
#include "engine/render/MeshPrimitives.h"

#include <cmath>
#include <map>
#include <string>

#include <glm/geometric.hpp>

namespace engine {

namespace {

constexpr float Pi = 3.14159265358979f;

// Appends triangle (a, b, c), turned so that it faces `outward`; slivers are dropped.
void AddTriangle(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, glm::vec3 outward) {
    // The length of this cross product is twice the triangle's area, so the test below drops areas
    // under about 5e-8. At the poles of a lathe two corners of a quad fall together, and one of
    // its two triangles ends here.
    const glm::vec3 n =
        glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    if (glm::dot(n, n) < 1e-14f) return;
    // Only the sign counts, so `outward` may have any length and need only point to the right side
    // of the face.
    if (glm::dot(n, outward) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

std::uint32_t AddVertex(Mesh& m, glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
    // The three arrays grow together, which keeps the mesh valid for Mesh::Validate.
    m.positions.push_back(p);
    m.normals.push_back(n);
    m.uvs.push_back(uv);
    return static_cast<std::uint32_t>(m.positions.size() - 1);
}

// A point of a profile turned around the Y axis: radius and height with the normal's radial
// and vertical parts.
struct ProfilePoint {
    float radius;
    float y;
    // AddLathe normalises the pair, so only the ratio of the two parts matters.
    float normalRadial;
    float normalY;
};

// Turns `profile` (bottom to top) around the Y axis in `segments` steps.
void AddLathe(Mesh& m, const std::vector<ProfilePoint>& profile, int segments) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    // One column more than segments: the first and last lie in the same place but need u = 0 and u
    // = 1, or the picture would run backwards across the seam.
    const auto columns = static_cast<std::uint32_t>(segments + 1);
    for (std::size_t k = 0; k < profile.size(); ++k) {
        const ProfilePoint& p = profile[k];
        for (int j = 0; j <= segments; ++j) {
            const float a = 2 * Pi * static_cast<float>(j) / static_cast<float>(segments);
            const float c = std::cos(a), s = std::sin(a);
            const glm::vec3 n =
                glm::normalize(glm::vec3(p.normalRadial * c, p.normalY, p.normalRadial * s));
            // v follows the point's number in the profile, not its height, and the profile needs
            // at least two points. The default capsule has 18 points, so its straight wall gets
            // just 1/17 of the picture.
            AddVertex(m, {p.radius * c, p.y, p.radius * s}, n,
                      {static_cast<float>(j) / static_cast<float>(segments),
                       static_cast<float>(k) / static_cast<float>(profile.size() - 1)});
        }
    }
    for (std::uint32_t k = 0; k + 1 < profile.size(); ++k) {
        for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(segments); ++j) {
            // a and b lie on one ring, c and d above them on the next. With base 0 and 24
            // segments, k = 1 and j = 2 give a = 27, b = 28, c = 52 and d = 53.
            const std::uint32_t a = base + k * columns + j, b = a + 1;
            const std::uint32_t c = a + columns, d = c + 1;
            const glm::vec3 out = m.normals[a] + m.normals[b] + m.normals[c] + m.normals[d];
            AddTriangle(m, a, b, d, out);
            AddTriangle(m, a, d, c, out);
        }
    }
}

// A flat disc at height `y` facing up (`up`) or down.
void AddCap(Mesh& m, float y, float radius, int segments, bool up) {
    const glm::vec3 n{0, up ? 1.0f : -1.0f, 0};
    // The cap has its own rim vertices instead of sharing the side's, because the two need
    // different normals for a sharp edge.
    const std::uint32_t centre = AddVertex(m, {0, y, 0}, n, {0.5f, 0.5f});
    for (int j = 0; j <= segments; ++j) {
        const float a = 2 * Pi * static_cast<float>(j) / static_cast<float>(segments);
        AddVertex(m, {radius * std::cos(a), y, radius * std::sin(a)}, n,
                  {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (int j = 0; j < segments; ++j) {
        // Rim vertex j is at centre + 1 + j. The rim's repeated last vertex lets a + 1 work for
        // the final segment without wrapping.
        const auto a = centre + 1 + static_cast<std::uint32_t>(j);
        AddTriangle(m, centre, a, a + 1, n);
    }
}

// A hemisphere's profile from its rim to its pole (or pole to rim when `up` is false).
void AppendHemisphere(std::vector<ProfilePoint>& profile, float centreY, float radius, int rings,
                      bool up) {
    for (int i = 0; i <= rings; ++i) {
        // From the south pole to the equator (bottom cap) or the equator to the north pole.
        const float t = static_cast<float>(i) / static_cast<float>(rings);
        // With 8 rings and `up` false, i = 0 gives -90 degrees, i = 4 gives -45 and i = 8 the
        // equator.
        const float lat = up ? t * Pi / 2 : -Pi / 2 + t * Pi / 2;
        profile.push_back({radius * std::cos(lat), centreY + radius * std::sin(lat), std::cos(lat),
                           std::sin(lat)});
    }
}

}  // namespace

Mesh MeshPrimitives::Cube() {
    Mesh m;
    const glm::vec3 normals[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                  {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (const glm::vec3& n : normals) {
        // u must not be parallel to n, or the cross product below would be zero; hence X for the
        // top and bottom and Y for the sides.
        const glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        const glm::vec3 v = glm::cross(n, u);
        const glm::vec3 c = n * 0.5f;
        // Four vertices per face, 24 in all, since corners shared between faces could not have a
        // flat normal for each.
        const std::uint32_t a = AddVertex(m, c - u * 0.5f - v * 0.5f, n, {0, 0});
        AddVertex(m, c + u * 0.5f - v * 0.5f, n, {1, 0});
        AddVertex(m, c + u * 0.5f + v * 0.5f, n, {1, 1});
        AddVertex(m, c - u * 0.5f + v * 0.5f, n, {0, 1});
        AddTriangle(m, a, a + 1, a + 2, n);
        AddTriangle(m, a, a + 2, a + 3, n);
    }
    return m;
}

Mesh MeshPrimitives::Sphere(int segments, int rings) {
    Mesh m;
    std::vector<ProfilePoint> profile;
    for (int i = 0; i <= rings; ++i) {
        // Latitude runs from pole to pole. Around the origin a sphere's normal is the direction of
        // the point, so the same sine and cosine give both.
        const float lat = -Pi / 2 + Pi * static_cast<float>(i) / static_cast<float>(rings);
        profile.push_back(
            {0.5f * std::cos(lat), 0.5f * std::sin(lat), std::cos(lat), std::sin(lat)});
    }
    AddLathe(m, profile, segments);
    return m;
}

Mesh MeshPrimitives::Capsule(int segments, int capRings) {
    Mesh m;
    std::vector<ProfilePoint> profile;
    // Both halves include their equator, at y = -0.5 and y = 0.5, and AddLathe joins these two
    // rings into the straight wall. The poles end up at y = -1 and y = 1.
    AppendHemisphere(profile, -0.5f, 0.5f, capRings, false);
    AppendHemisphere(profile, 0.5f, 0.5f, capRings, true);
    AddLathe(m, profile, segments);
    return m;
}

Mesh MeshPrimitives::Cylinder(int segments) {
    Mesh m;
    // Two points with level normals make an open tube; the caps close it.
    AddLathe(m, {{0.5f, -1.0f, 1, 0}, {0.5f, 1.0f, 1, 0}}, segments);
    AddCap(m, 1.0f, 0.5f, segments, true);
    AddCap(m, -1.0f, 0.5f, segments, false);
    return m;
}

Mesh MeshPrimitives::Plane(int subdivisions) {
    Mesh m;
    // Fewer than one subdivision counts as one, which also keeps the divisions below from dividing
    // by zero.
    const int n = subdivisions < 1 ? 1 : subdivisions;
    const glm::vec3 up{0, 1, 0};
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) {
            const float u = static_cast<float>(j) / static_cast<float>(n);
            const float v = static_cast<float>(i) / static_cast<float>(n);
            // Maps 0..1 to -5..5. The default 10 subdivisions give 121 vertices one unit apart and
            // 200 triangles.
            AddVertex(m, {u * 10 - 5, 0, v * 10 - 5}, up, {u, v});
        }
    }
    const auto row = static_cast<std::uint32_t>(n + 1);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(n); ++i) {
        for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(n); ++j) {
            const std::uint32_t a = i * row + j;
            AddTriangle(m, a, a + 1, a + row + 1, up);
            AddTriangle(m, a, a + row + 1, a + row, up);
        }
    }
    return m;
}

Mesh MeshPrimitives::Quad() {
    Mesh m;
    const glm::vec3 n{0, 0, -1};
    AddVertex(m, {-0.5f, -0.5f, 0}, n, {0, 0});
    AddVertex(m, {0.5f, -0.5f, 0}, n, {1, 0});
    AddVertex(m, {0.5f, 0.5f, 0}, n, {1, 1});
    AddVertex(m, {-0.5f, 0.5f, 0}, n, {0, 1});
    AddTriangle(m, 0, 1, 2, n);
    AddTriangle(m, 0, 2, 3, n);
    return m;
}

Mesh MeshPrimitives::Particle() {
    Mesh m;
    // The golden ratio: with it the twelve corners below are those of a regular icosahedron, which
    // normalising then brings to radius 0.5.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const glm::vec3 corners[12] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                   {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                   {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& c : corners) {
        const glm::vec3 n = glm::normalize(c);
        AddVertex(m, n * 0.5f, n, {0.5f, 0.5f});
    }
    const std::uint32_t faces[20][3] = {
        {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (const auto& f : faces) {
        // The shape is centred on the origin, so the sum of a face's corners points out of it.
        const glm::vec3 out = m.positions[f[0]] + m.positions[f[1]] + m.positions[f[2]];
        AddTriangle(m, f[0], f[1], f[2], out);
    }
    m.unlit = true;
    return m;
}

std::shared_ptr<const Mesh> MeshPrimitives::Find(std::string_view id) {
    using Map = std::map<std::string, std::shared_ptr<const Mesh>, std::less<>>;
    // Built on the first call; C++ initialises a static local once even when several threads get
    // here together, and the map is const afterwards.
    static const Map builtIns = [] {
        Map map;
        map["cube"] = std::make_shared<const Mesh>(Cube());
        map["sphere"] = std::make_shared<const Mesh>(Sphere());
        map["capsule"] = std::make_shared<const Mesh>(Capsule());
        map["cylinder"] = std::make_shared<const Mesh>(Cylinder());
        map["plane"] = std::make_shared<const Mesh>(Plane());
        map["quad"] = std::make_shared<const Mesh>(Quad());
        map["particle"] = std::make_shared<const Mesh>(Particle());
        return map;
    }();
    const auto it = builtIns.find(id);
    return it == builtIns.end() ? nullptr : it->second;
}

}  // namespace engine
