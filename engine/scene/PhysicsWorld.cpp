/*
 * Steps an engine's rigid bodies with the world's gravity each time its physics step hook fires.
 */
#include "engine/scene/PhysicsWorld.h"

#include "engine/scene/Rigidbody.h"

namespace engine {

PhysicsWorld& PhysicsWorld::Of(Engine& engine) {
    PhysicsWorld& world = engine.State<PhysicsWorld>();
    // An unset engine pointer marks the first use, so the hook is added once however often this is
    // called.
    if (!world.engine_) {
        world.engine_ = &engine;
        world.hook_ = engine.PhysicsStepped.Add([&world] {
            world.Step(static_cast<float>(world.engine_->GetTime().FixedDeltaTime()));
        });
    }
    return world;
}

PhysicsWorld::~PhysicsWorld() {
    // The callback holds a reference to this world, so it must not outlive it.
    if (engine_ && hook_) engine_->PhysicsStepped.Remove(hook_);
}

void PhysicsWorld::Step(float dt) {
    if (!engine_) return;
    ++steps_;
    for (auto* body : engine_->FindObjectsOfType<Rigidbody>())
        if (body->Enabled()) body->Step(dt, gravity);
}

}  // namespace engine
