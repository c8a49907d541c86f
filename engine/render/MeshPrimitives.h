#pragma once
// Built-in shapes, centred on the origin: cube (side 1), sphere (diameter 1), capsule and
// cylinder (diameter 1, height 2 along Y), plane (10 x 10 on XZ, facing +Y), quad (1 x 1 on XY,
// facing -Z) and the unlit particle (an icosahedron of diameter 1).
#include <memory>
#include <string_view>

#include "engine/render/Mesh.h"

namespace engine {

class MeshPrimitives {
  public:
    [[nodiscard]] static Mesh Cube();
    [[nodiscard]] static Mesh Sphere(int segments = 24, int rings = 16);
    [[nodiscard]] static Mesh Capsule(int segments = 24, int capRings = 8);
    [[nodiscard]] static Mesh Cylinder(int segments = 24);
    [[nodiscard]] static Mesh Plane(int subdivisions = 10);
    [[nodiscard]] static Mesh Quad();
    [[nodiscard]] static Mesh Particle();

    // The shared built-in mesh of that id ("cube", "sphere", ...), or null.
    [[nodiscard]] static std::shared_ptr<const Mesh> Find(std::string_view id);
};

}  // namespace engine
