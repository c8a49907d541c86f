/*
 * Checks what the scene hands to the renderer: which cameras and meshes enter a draw list, how
 * cameras map between screen and world, and how particle systems emit, age and move. The draw list
 * is plain data, so the tests inspect it directly. Most particle tests build their system on an
 * inactive object, set it up, activate it and then advance it by hand with Simulate, which keeps
 * the timing independent of the frame clock.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/render/RenderHost.h"
#include "engine/scene/Camera.h"
#include "engine/scene/MeshRenderer.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Random.h"
#include "engine/ui/Screen.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

class SceneRenderingTest : public EngineFixture {
  protected:
    // The default mask has each bit set, so such a camera sees objects on whatever layer they are.
    Camera& MakeCamera(std::string name, int depth, int mask = ~0) {
        GameObject& o = E().CreateObject(std::move(name));
        auto& cam = o.AddComponent<Camera>();
        cam.depth = depth;
        cam.cullingMask = mask;
        return cam;
    }
    // The object takes the mesh's name too. The string is moved from only in the last statement,
    // after CreateObject has used it.
    MeshRenderer& MakeMesh(std::string mesh, int layer) {
        GameObject& o = E().CreateObject(mesh);
        o.SetLayer(layer);
        return o.AddComponent<MeshRenderer>(std::move(mesh));
    }
    // A mesh item refers to its camera by index into list.cameras, so a mesh seen by two cameras
    // is listed twice. The names keep the order of the list, and the tests compare that order as
    // well.
    static std::vector<std::string> MeshesOf(const DrawList& list, int camera) {
        std::vector<std::string> out;
        for (const auto& m : list.meshes)
            if (m.camera == camera) out.push_back(m.mesh);
        return out;
    }
};

TEST_F(SceneRenderingTest, EnabledCamerasListTheMeshesOnTheirLayersByDepth) {
    // Created before the camera with the lower depth, so the order of the result can come only
    // from sorting by depth, not from creation.
    Camera& overlay = MakeCamera("Overlay", 5, 1 << 8);
    Camera& world = MakeCamera("World", 0);
    Camera& off = MakeCamera("Off", 1);
    off.SetEnabled(false);
    MakeMesh("ground", 0);
    MakeMesh("lion", 8);
    MeshRenderer& hidden = MakeMesh("hidden", 0);
    hidden.Owner().SetActive(false);
    auto rt = CreateRenderTexture(256, 128, "AnimalTexture");
    overlay.targetTexture = rt;

    DrawList list = RenderHost::Of(E()).Build();
    ASSERT_EQ(list.cameras.size(), 2u);
    EXPECT_EQ(list.cameras[0].depth, world.depth);
    EXPECT_EQ(list.cameras[1].targetTexture, rt);
    EXPECT_TRUE(rt->IsRenderTarget());
    // Index 0 is the world camera with depth 0. It sees both layers; the overlay's mask 1 << 8
    // lets through only the lion. The hidden mesh shares the ground's layer and is missing because
    // its object is inactive.
    EXPECT_EQ(MeshesOf(list, 0), (std::vector<std::string>{"ground", "lion"}));
    EXPECT_EQ(MeshesOf(list, 1), (std::vector<std::string>{"lion"}));
    // The size comes from the target texture, not from the screen.
    EXPECT_EQ(overlay.TargetSize(), glm::ivec2(256, 128));
}

TEST_F(SceneRenderingTest, CentreRayLooksAlongTheCameraAndMainCameraIsTheMarkedOne) {
    Screen::Of(E()).SetSize(1080, 1920);
    Camera& cam = MakeCamera("Cam", 0);
    cam.GetTransform().localPosition = {0, 2, -10};
    cam.GetTransform().LookAt({0, 2, 0});
    const Ray ray = cam.ScreenPointToRay({540, 960});
    EXPECT_NEAR(glm::length(ray.direction - glm::vec3(0, 0, 1)), 0.0f, 1e-4f);
    // The ray starts on the near plane, not at the camera's position, so at the screen's centre
    // the two are nearClipPlane apart.
    EXPECT_NEAR(glm::length(ray.origin - glm::vec3(0, 2, -10)), cam.nearClipPlane, 1e-3f);
    const glm::vec3 screen = cam.WorldToScreenPoint({0, 2, 0});
    EXPECT_NEAR(screen.x, 540, 1e-2f);
    EXPECT_NEAR(screen.y, 960, 1e-2f);
    const glm::vec3 right = cam.WorldToScreenPoint({1, 2, 0});
    EXPECT_GT(right.x, 540) << "+x is to the right on screen";

    // Having an enabled camera is not enough: Main needs one that is both marked and enabled, and
    // gives null otherwise.
    EXPECT_EQ(Camera::Main(E()), nullptr);
    cam.isMainCamera = true;
    EXPECT_EQ(Camera::Main(E()), &cam);
    cam.SetEnabled(false);
    EXPECT_EQ(Camera::Main(E()), nullptr);
}

class ParticleTest : public EngineFixture {
  protected:
    // Returns the system on an inactive object, so a test can change its settings before anything
    // starts; the test has to activate the owner itself. With a rate of 0, particles come only
    // from bursts or Emit.
    ParticleSystem& MakeSystem() {
        GameObject& o = E().CreateObject("FX");
        o.SetActive(false);
        auto& ps = o.AddComponent<ParticleSystem>();
        ps.playOnAwake = false;
        ps.emission.rateOverTime = 0;
        return ps;
    }
};

TEST_F(ParticleTest, BurstsAndRateEmitAndLifetimeRemoves) {
    ParticleSystem& ps = MakeSystem();
    ps.looping = false;
    ps.duration = 1.0f;
    ps.startLifetime = 0.5f;
    ps.emission.bursts = {{0.0f, 20}, {0.6f, 5}};
    ps.Owner().SetActive(true);
    // Activation alone must not start it, since playOnAwake is off.
    EXPECT_FALSE(ps.IsPlaying());
    ps.Play();
    ps.Simulate(0.1f);
    EXPECT_EQ(ps.ParticleCount(), 20);
    ps.Simulate(0.5f);  // 0.6 s: the first burst dies, the second is due
    EXPECT_EQ(ps.ParticleCount(), 5);
    ps.Simulate(0.4f);  // the cycle ended without looping: no more emission
    EXPECT_FALSE(ps.IsEmitting());
    EXPECT_TRUE(ps.IsPlaying()) << "alive while its particles are";
    // The clock stands at 1.2 s, and the second burst, born at 0.6 s, has passed its lifetime of
    // 0.5 s.
    ps.Simulate(0.2f);
    EXPECT_EQ(ps.ParticleCount(), 0);
    EXPECT_FALSE(ps.IsPlaying());
}

TEST_F(ParticleTest, RateAccumulatesAcrossFramesUpToTheLimit) {
    ParticleSystem& ps = MakeSystem();
    ps.emission.rateOverTime = 10;
    ps.startLifetime = 100;
    ps.maxParticles = 12;
    ps.Owner().SetActive(true);
    ps.Play();
    // A single frame is due 10 * 0.05 = 0.5 of a particle. The fraction has to carry over between
    // frames, or nothing would be emitted at all.
    for (int i = 0; i < 5; ++i) ps.Simulate(0.05f);  // 0.25 s: 2.5 particles due
    EXPECT_EQ(ps.ParticleCount(), 2);
    // Two more seconds bring the total due to 22.5, so the limit of 12 decides. The lifetime of
    // 100 s rules out losses by age.
    for (int i = 0; i < 40; ++i) ps.Simulate(0.05f);
    EXPECT_EQ(ps.ParticleCount(), 12);
    ps.Stop(ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(ps.ParticleCount(), 0);
    EXPECT_FALSE(ps.IsAlive());
}

TEST_F(ParticleTest, ParticlesFlyOutwardAndFallWithScaledGravity) {
    Random::Of(E()).Seed(7);
    ParticleSystem& ps = MakeSystem();
    ps.startSpeed = 3;
    ps.gravityModifier = 1;
    ps.startLifetime = 10;
    ps.Owner().SetActive(true);
    ps.Emit(30);
    // Has to be a copy, since Simulate changes the particles. Comparing by index also needs none
    // to die meanwhile: 0.5 s against a lifetime of 10 s.
    const auto before = ps.Particles();
    ps.Simulate(0.5f);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(glm::length(before[i].velocity), 3.0f, 1e-4f);
        EXPECT_NEAR(ps.Particles()[i].velocity.y - before[i].velocity.y, -9.81f * 0.5f, 1e-3f);
    }
    DrawList list;
    GameObject& cam = E().CreateObject("Cam");
    // Mesh items are listed per camera, so one camera is needed to get any, and exactly one to
    // count each particle once.
    cam.AddComponent<Camera>();
    RenderHost::Of(E()).Build(list);
    EXPECT_EQ(std::count_if(list.meshes.begin(), list.meshes.end(),
                            [](const MeshItem& m) { return m.mesh == "particle"; }),
              30);
}

TEST_F(ParticleTest, PlayOnAwakeStartsWhenEnabled) {
    GameObject& o = E().CreateObject("FX");
    o.SetActive(false);
    auto& ps = o.AddComponent<ParticleSystem>();
    ps.emission.rateOverTime = 60;
    o.SetActive(true);
    EXPECT_TRUE(ps.IsPlaying());
    Seconds(0.5);
    // 60 per second for half a second is 30; the tolerance allows for one particle falling on
    // either side of the last frame.
    EXPECT_NEAR(ps.ParticleCount(), 30, 1);
}

}  // namespace
