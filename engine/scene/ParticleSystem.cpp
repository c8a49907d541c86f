/*
 * Runs the life of a particle system, from emission to expiry. OnUpdate feeds game time to
 * Simulate, which ages and moves the living particles, drops the expired ones, and then emits new
 * ones through Emit and Spawn. Emitting and playing are separate states: after emission ends, the
 * system keeps playing until its last particle is gone.
 */
#include "engine/scene/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/Engine.h"
#include "engine/scene/PhysicsWorld.h"
#include "engine/scene/Random.h"
#include "engine/scene/SceneRendering.h"

namespace engine {

void ParticleSystem::OnCreate() {
    SceneRendering::Attach(GetEngine());
}

void ParticleSystem::OnEnable() {
    if (playOnAwake) Play();
}

void ParticleSystem::OnUpdate() {
    Simulate(static_cast<float>(GetEngine().GetTime().DeltaTime()));
}

void ParticleSystem::Play() {
    // Calling this while already emitting does not restart the cycle; after a Stop it starts a
    // fresh one and keeps the particles still alive.
    if (playing_ && emitting_) return;
    playing_ = true;
    emitting_ = true;
    time_ = 0.0f;
    rateCarry_ = 0.0f;
    burstsDone_.assign(emission.bursts.size(), false);
}

void ParticleSystem::Stop(ParticleStopBehavior behavior) {
    emitting_ = false;
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) particles_.clear();
    if (particles_.empty()) playing_ = false;
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) Spawn();
}

void ParticleSystem::Spawn() {
    // At the limit a new particle is dropped, not postponed, since the caller has already counted
    // it as emitted.
    if (static_cast<int>(particles_.size()) >= maxParticles) return;
    Random& random = Random::Of(GetEngine());
    glm::vec3 direction = random.InsideUnitSphere();
    const float length = glm::length(direction);
    // A draw almost at the centre has no usable direction, so it goes straight up instead of
    // dividing by nearly zero.
    direction = length > 1e-4f ? direction / length : glm::vec3(0, 1, 0);
    Particle p;
    p.position = GetTransform().Position() + direction * shapeRadius * random.Value();
    p.velocity = direction * startSpeed;
    p.lifetime = startLifetime;
    p.size = startSize;
    p.color = startColor;
    particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
    if (dt < 0) dt = 0;
    const glm::vec3 gravity = PhysicsWorld::Of(GetEngine()).gravity * gravityModifier;
    // Moving comes before emission, so new particles stay at their start position with age 0 until
    // the next step.
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });

    if (emitting_) {
        time_ += dt;
        if (emission.enabled) {
            // The fraction of a particle left over is carried to the next step, so the rate holds
            // at any frame rate. At 10 per second and dt = 0.0625 the carry is 0.625 and nothing
            // is emitted; the next step reaches 1.25, emits one and keeps 0.25.
            rateCarry_ += emission.rateOverTime * dt;
            const int due = static_cast<int>(std::floor(rateCarry_));
            rateCarry_ -= static_cast<float>(due);
            Emit(due);
            // The burst list is public and may have grown since Play, so the flags are resized
            // before being indexed.
            burstsDone_.resize(emission.bursts.size(), false);
            for (std::size_t i = 0; i < emission.bursts.size(); ++i)
                if (!burstsDone_[i] && emission.bursts[i].time <= time_) {
                    burstsDone_[i] = true;
                    Emit(emission.bursts[i].count);
                }
        }
        if (time_ >= duration && duration > 0) {
            if (looping) {
                // Keeping the overshoot stops cycles from drifting: with duration 1, a time of
                // 1.25 wraps to 0.25. Clearing the flags lets each burst fire again.
                time_ = std::fmod(time_, duration);
                burstsDone_.assign(emission.bursts.size(), false);
            } else {
                emitting_ = false;
            }
        }
    }
    if (!emitting_ && particles_.empty()) playing_ = false;
}

}  // namespace engine
