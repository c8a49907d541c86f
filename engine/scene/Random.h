#pragma once
// Random numbers for scene pieces and game code, one generator per engine so a test can seed
// it and replay the same particles, destruction times and picks.
#include <cstdint>
#include <random>

#include <glm/vec3.hpp>

namespace engine {

class Engine;

class Random {
  public:
    [[nodiscard]] static Random& Of(Engine& engine);

    void Seed(std::uint32_t seed) { generator_.seed(seed); }
    // Uniform in [0, 1], both ends included.
    [[nodiscard]] float Value();
    // Uniform in [min, max], both ends included (min when max < min).
    [[nodiscard]] float Range(float min, float max);
    // Uniform in [min, max), min when the range is empty.
    [[nodiscard]] int RangeInt(int min, int maxExclusive);
    // A point inside the sphere of radius 1.
    [[nodiscard]] glm::vec3 InsideUnitSphere();

  private:
    std::mt19937 generator_{0x5EED5EEDu};
};

}  // namespace engine
