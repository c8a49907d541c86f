/*
 * Checks rigid body motion and collider queries against values worked out by hand. Bodies move in
 * two ways here: the fixture runs a stretch of time, out of which the physics world takes its
 * fixed steps, or a test calls Step with a length of its own. Impulses are read back straight
 * after the call, with no step between. The cast and overlap tests place colliders and query them
 * without running a frame, so the queries have to work from the transforms as last assigned.
 */
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/scene/Collider.h"
#include "engine/scene/Physics.h"
#include "engine/scene/PhysicsWorld.h"
#include "engine/scene/Rigidbody.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

class PhysicsTest : public EngineFixture {
  protected:
    // Gravity is off unless asked for, so in the force tests a velocity can come from nothing but
    // the force under test. The body gets no collider.
    Rigidbody& Body(glm::vec3 at, bool gravity = false) {
        GameObject& o = E().CreateObject("Body");
        o.GetTransform().localPosition = at;
        auto& rb = o.AddComponent<Rigidbody>();
        rb.useGravity = gravity;
        return rb;
    }
};

TEST_F(PhysicsTest, DynamicBodiesFallAtEachFixedStepAndKinematicOnesStay) {
    Rigidbody& falling = Body({0, 10, 0}, true);
    Rigidbody& held = Body({0, 10, 0}, true);
    // Both bodies ask for gravity, so it is isKinematic alone that holds this one in place.
    held.isKinematic = true;
    Seconds(1.0);
    EXPECT_EQ(PhysicsWorld::Of(E()).StepsTaken(), 50);  // 1 s at the 0.02 s fixed step
    // Fifty steps add 9.81 * 0.02 each. A step updates the velocity before it moves the body, so
    // the first step already covers ground; moving first would make the fall below 9.81 * 0.49
    // instead of 9.81 * 0.51.
    EXPECT_NEAR(falling.velocity.y, -9.81f, 1e-3f);
    // Semi-implicit steps: the fall is 9.81 * (1 + 1/50) / 2 metres.
    EXPECT_NEAR(falling.GetTransform().Position().y, 10.0f - 9.81f * 0.51f, 1e-3f);
    EXPECT_EQ(held.GetTransform().Position().y, 10.0f);
}

TEST_F(PhysicsTest, ForceModesDifferInMassAndTiming) {
    Rigidbody& impulse = Body({0, 0, 0});
    Rigidbody& force = Body({0, 0, 0});
    // Set before the forces are added, because an impulse is divided by the mass during the call
    // itself: 4 / 2 = 2.
    impulse.mass = force.mass = 2.0f;
    impulse.AddForce({4, 0, 0}, ForceMode::Impulse);
    force.AddForce({4, 0, 0}, ForceMode::Force);
    EXPECT_FLOAT_EQ(impulse.velocity.x, 2.0f) << "an impulse changes velocity at once";
    EXPECT_FLOAT_EQ(force.velocity.x, 0.0f) << "a force waits for the next step";
    // Stepped by hand so that the length is exactly 0.5 s: 4 / 2 * 0.5 = 1. Had the force been
    // kept, the second step would bring the velocity to 2.
    PhysicsWorld::Of(E()).Step(0.5f);
    EXPECT_FLOAT_EQ(force.velocity.x, 1.0f);
    PhysicsWorld::Of(E()).Step(0.5f);
    EXPECT_FLOAT_EQ(force.velocity.x, 1.0f) << "a force lasts one step";
}

TEST_F(PhysicsTest, ExplosionPushesAwayWithLinearFalloffWithinItsRadius) {
    // The expected velocities equal the force, which holds for a body of mass 1. The last row in
    // full: the centre drops to (0,-4,0), the offset from it is (3,4,0), the falloff 1 - 5/10
    // leaves 5 of the 10, and 5 * (0.6, 0.8, 0) gives (3,4,0).
    struct Case {
        glm::vec3 at;
        float radius;
        float upwards;
        glm::vec3 velocity;
    } cases[] = {
        {{2, 0, 0}, 10, 0, {8, 0, 0}},    // 10 * (1 - 2/10)
        {{0, 0, -5}, 10, 0, {0, 0, -5}},  // half way out: half the force
        {{0, 0, 12}, 10, 0, {0, 0, 0}},   // beyond the radius
        {{0, 0, 0}, 10, 0, {0, 10, 0}},   // at the centre: straight up
        {{3, 0, 0}, 0, 0, {10, 0, 0}},    // radius 0: full force anywhere
        {{3, 0, 0}, 10, 4, {3, 4, 0}},    // lowered centre (0,-4,0): 5 away, lifted
    };
    // Bodies of earlier rows stay in the scene without disturbing later ones: the call acts on the
    // body it is made on, and no step runs.
    for (const auto& c : cases) {
        Rigidbody& rb = Body(c.at);
        rb.AddExplosionForce(10, {0, 0, 0}, c.radius, c.upwards, ForceMode::Impulse);
        EXPECT_NEAR(glm::length(rb.velocity - c.velocity), 0.0f, 1e-4f)
            << "at (" << c.at.x << "," << c.at.y << "," << c.at.z << ") got (" << rb.velocity.x
            << "," << rb.velocity.y << "," << rb.velocity.z << ")";
    }
}

TEST_F(PhysicsTest, RaycastFindsTheNearestColliderOnTheMaskedLayers) {
    GameObject& nearObj = E().CreateObject("Near");
    nearObj.GetTransform().localPosition = {0, 0, 5};
    nearObj.AddComponent<SphereCollider>().radius = 1;
    nearObj.SetLayer(3);
    GameObject& farObj = E().CreateObject("Far");
    farObj.GetTransform().localPosition = {0, 0, 10};
    farObj.AddComponent<BoxCollider>().size = {2, 2, 2};

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(E(), {0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(&hit.collider->Owner(), &nearObj);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    EXPECT_NEAR(glm::length(hit.normal - glm::vec3(0, 0, -1)), 0.0f, 1e-4f);

    // The direction has length 2, yet the hit still falls on the box's front face, at 10 - 2/2 =
    // 9.
    ASSERT_TRUE(Physics::Raycast(E(), {0, 0, 0}, {0, 0, 2}, hit, 100, ~(1 << 3)));
    EXPECT_EQ(&hit.collider->Owner(), &farObj) << "layer 3 is masked out";
    EXPECT_NEAR(hit.point.z, 9.0f, 1e-4f);

    EXPECT_FALSE(Physics::Raycast(E(), {0, 0, 0}, {0, 0, 1}, hit, 3.5f)) << "beyond maxDistance";
    // This ray runs from the sphere's centre to z = 8, short of the box's face at 9, so the sphere
    // is the one collider it could report.
    EXPECT_FALSE(Physics::Raycast(E(), {0, 0, 5}, {0, 0, 1}, hit, 3.0f))
        << "a ray that starts inside a collider does not hit it";
    EXPECT_EQ(Physics::RaycastAll(E(), {0, 0, 0}, {0, 0, 1}).size(), 2u);
    nearObj.SetActive(false);
    ASSERT_TRUE(Physics::Raycast(E(), {0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(&hit.collider->Owner(), &farObj) << "inactive objects are not hit";
}

TEST_F(PhysicsTest, RotatedBoxIsHitOnItsTurnedFace) {
    GameObject& box = E().CreateObject("Box");
    box.GetTransform().localPosition = {0, 0, 10};
    box.GetTransform().localRotation = glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0));
    box.AddComponent<BoxCollider>().size = {2, 2, 2};
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(E(), {0, 0, 0}, {0, 0, 1}, hit));
    // The turned box points an edge at the ray, half a diagonal before its centre: about 8.586. A
    // cast that ignored the rotation would report 9.
    EXPECT_NEAR(hit.distance, 10.0f - std::sqrt(2.0f), 1e-4f) << "meets the corner edge";
}

TEST_F(PhysicsTest, SphereCastMeetsWhatARayWouldMissAndOverlapsAreFound) {
    GameObject& ball = E().CreateObject("Ball");
    ball.GetTransform().localPosition = {1.5f, 0, 10};
    ball.AddComponent<SphereCollider>().radius = 1;
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast(E(), {0, 0, 0}, {0, 0, 1}, hit));
    // The ray above passes 0.5 outside the ball's surface; a radius of 0.75 bridges that gap. The
    // distance is how far the moving sphere's centre travels, about 9.099, not how far away the
    // hit point is.
    ASSERT_TRUE(Physics::SphereCast(E(), {0, 0, 0}, 0.75f, {0, 0, 1}, hit));
    // Centres 1.75 apart when touching: z = 10 - sqrt(1.75^2 - 1.5^2).
    EXPECT_NEAR(hit.distance, 10.0f - std::sqrt(1.75f * 1.75f - 1.5f * 1.5f), 1e-3f);
    EXPECT_NEAR(glm::length(hit.point - ball.GetTransform().Position()), 1.0f, 1e-4f)
        << "the hit point lies on the collider";

    // The ball's surface is 1.5 - 1 = 0.5 from this point, so a radius of 0.6 reaches it and 0.4
    // does not.
    EXPECT_TRUE(Physics::CheckSphere(E(), {0, 0, 10}, 0.6f));
    EXPECT_FALSE(Physics::CheckSphere(E(), {0, 0, 10}, 0.4f));
    EXPECT_FALSE(Physics::CheckSphere(E(), {0, 0, 10}, 0.6f, 1 << 4)) << "other layers only";
    // A small sphere wholly inside the ball still overlaps it, though it touches no surface.
    EXPECT_EQ(Physics::OverlapSphere(E(), {1.5f, 0, 10}, 0.1f).size(), 1u);
}

}  // namespace
