#pragma once
// A simple particle system: while playing it emits particles at a rate and in timed bursts from
// a sphere around its object, moves them by their velocity and scaled gravity each frame of game
// time, and drops them when their lifetime ends. Particles live in world space.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/ui/UiTypes.h"

namespace engine {

struct Particle {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    float age = 0.0f;
    float lifetime = 1.0f;
    float size = 1.0f;
    Color color = Color::White();
};

// `count` particles at `time` seconds into each cycle.
struct ParticleBurst {
    float time = 0.0f;
    int count = 10;
};

struct ParticleEmission {
    bool enabled = true;
    float rateOverTime = 10.0f;  // particles per second
    std::vector<ParticleBurst> bursts;
};

enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

class ParticleSystem : public Component {
  public:
    bool playOnAwake = true;  // starts playing each time it is enabled
    bool looping = true;
    float duration = 1.0f;  // seconds of one emission cycle
    float startLifetime = 1.0f;
    float startSpeed = 2.0f;
    float startSize = 0.2f;
    Color startColor = Color::White();
    float gravityModifier = 0.0f;  // times the physics gravity
    int maxParticles = 200;
    float shapeRadius = 0.0f;  // particles start inside this sphere, moving outwards
    ParticleEmission emission;
    std::string mesh = "particle";  // what the renderer draws for each particle

    void Play();
    void Stop(ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
    void Clear() { particles_.clear(); }
    // Emits `count` particles now, playing or not (up to maxParticles).
    void Emit(int count);

    [[nodiscard]] bool IsPlaying() const noexcept { return playing_; }
    [[nodiscard]] bool IsEmitting() const noexcept { return emitting_; }
    // Playing, or particles still alive.
    [[nodiscard]] bool IsAlive() const noexcept { return playing_ || !particles_.empty(); }
    [[nodiscard]] int ParticleCount() const noexcept { return static_cast<int>(particles_.size()); }
    [[nodiscard]] const std::vector<Particle>& Particles() const noexcept { return particles_; }
    // Seconds into the current cycle.
    [[nodiscard]] float Time() const noexcept { return time_; }

    // Advances the simulation by `dt` seconds (the per-frame update does this with game time).
    void Simulate(float dt);

  protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnUpdate() override;

  private:
    void Spawn();

    std::vector<Particle> particles_;
    std::vector<bool> burstsDone_;
    float time_ = 0.0f;
    float rateCarry_ = 0.0f;
    bool playing_ = false;
    bool emitting_ = false;
};

}  // namespace engine
