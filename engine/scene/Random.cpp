/*
 * Draws random numbers from one generator held per engine, so every caller advances the same
 * sequence and an added draw changes the later ones.
 */
#include "engine/scene/Random.h"

#include <glm/geometric.hpp>

#include "engine/core/Engine.h"

namespace engine {

Random& Random::Of(Engine& engine) {
    return engine.State<Random>();
}

float Random::Value() {
    // Integer draw over [0, 2^24], so both ends are reachable.
    std::uniform_int_distribution<std::uint32_t> d(0, 1u << 24);
    return static_cast<float>(d(generator_)) / static_cast<float>(1u << 24);
}

float Random::Range(float min, float max) {
    if (max <= min) return min;
    return min + (max - min) * Value();
}

int Random::RangeInt(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    // The distribution includes both ends, hence the minus one: RangeInt(0, 3) gives 0, 1 or 2.
    std::uniform_int_distribution<int> d(min, maxExclusive - 1);
    return d(generator_);
}

// Draws points in the enclosing cube until one falls inside the sphere, which keeps the spread
// even. About 52% of draws pass, so the number of values consumed varies.
glm::vec3 Random::InsideUnitSphere() {
    for (;;) {
        const glm::vec3 p{Range(-1, 1), Range(-1, 1), Range(-1, 1)};
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

}  // namespace engine
