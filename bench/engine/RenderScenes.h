/*
 * Fills a given engine with one of two fixed scenes, laid out from constants and loop counters.
 * The menu hangs its elements under one canvas and places them by anchor, position and size, while
 * the stage creates separate objects for camera, floor, shapes and particles. Neither function
 * steps a frame, so the caller builds first and then runs the engine.
 */
#pragma once
// Scenes the render benchmarks draw: a UI-heavy menu and a small 3D stage.
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Engine.h"
#include "engine/scene/Camera.h"
#include "engine/scene/MeshRenderer.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiFactory.h"

namespace bench {

// A title, 60 labelled buttons in a 6 x 10 grid, a slider, a dial and a half-faded panel, laid
// out on the 1080 x 1920 reference canvas.
inline void BuildUiScene(engine::Engine& e) {
    using namespace engine;
    Canvas& canvas = UiFactory::CreateCanvas(e, "Menu");
    GameObject& root = canvas.Owner();
    // Accepts any UI component and moves the object that owns it. That object must have a
    // RectTransform, as the pointer is used without a test.
    auto place = [](Component& c, glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
        c.Owner().GetComponent<RectTransform>()->Place(anchor, position, size);
    };
    UiFactory::CreateImage(root, "Background", {0.95f, 0.88f, 0.72f, 1})
        .Owner()
        .GetComponent<RectTransform>()
        ->Stretch();
    Text& title = UiFactory::CreateText(root, "Title", "Collection", 84.0f);
    title.alignment = TextAnchor::MiddleCenter;
    title.bold = true;
    place(title, {0.5f, 1}, {0, -110}, {900, 120});
    for (int i = 0; i < 60; ++i) {
        // Fills row by row: i = 13 gives column 1, row 2, so x = 30 + 175 = 205 and y = -250 - 280
        // = -530. The last column starts at 905 and, 160 wide, ends at 1065, within the canvas
        // width of 1080.
        const int col = i % 6, row = i / 6;
        Button& b = UiFactory::CreateButton(root, "Animal" + std::to_string(i),
                                            "Animal " + std::to_string(i + 1));
        // The cast is unchecked and relies on the factory giving its buttons an Image as target
        // graphic.
        auto* image = static_cast<Image*>(b.TargetGraphic());
        // Three reds and four blues make twelve colours over the grid.
        image->color = Color{0.35f + 0.1f * static_cast<float>(col % 3), 0.55f,
                             0.85f - 0.05f * static_cast<float>(row % 4), 1};
        b.Owner().GetComponentInChildren<Text>()->fontSize = 30.0f;
        place(
            b, {0, 1},
            {30.0f + 175.0f * static_cast<float>(col), -250.0f - 140.0f * static_cast<float>(row)},
            {160, 120});
        b.Owner().GetComponent<RectTransform>()->SetPivot({0, 1});
    }
    Slider& slider = UiFactory::CreateSlider(root, "Volume");
    place(slider, {0.5f, 0}, {0, 200}, {800, 60});
    slider.SetValue(0.6f);
    Image& dial = UiFactory::CreateImage(root, "Dial", {0.9f, 0.4f, 0.2f, 1});
    dial.type = ImageType::Filled;
    dial.fillMethod = FillMethod::Radial360;
    // 0.7 of a full turn, or 252 degrees.
    dial.fillAmount = 0.7f;
    place(dial, {0.5f, 0}, {0, 360}, {160, 160});
    RectTransform& panel = UiFactory::CreateRect(root, "Panel");
    place(panel, {0.5f, 0}, {0, 80}, {1000, 120});
    // The back and the note are created under this panel, so both belong to the faded group.
    panel.Owner().AddComponent<CanvasGroup>().alpha = 0.5f;
    UiFactory::CreateImage(panel.Owner(), "PanelBack", {0.1f, 0.1f, 0.2f, 1})
        .Owner()
        .GetComponent<RectTransform>()
        ->Stretch();
    Text& note =
        UiFactory::CreateText(panel.Owner(), "Note", "Tap two animals to merge them", 44.0f);
    note.color = Color::White();
    note.alignment = TextAnchor::MiddleCenter;
    note.Owner().GetComponent<RectTransform>()->Stretch();
}

// A lit stage seen by one camera: a floor, spheres, capsules and cubes, and a burst of
// particles; about 5000 triangles submitted.
inline void Build3dScene(engine::Engine& e) {
    using namespace engine;
    GameObject& cam = e.CreateObject("Camera");
    cam.GetTransform().localPosition = {0, 3, -9};
    // Turned after it is placed, because the direction to the target depends on the position.
    cam.GetTransform().LookAt({0, 0.5f, 0});
    Camera& camera = cam.AddComponent<Camera>();
    camera.isMainCamera = true;
    camera.backgroundColor = {0.55f, 0.75f, 0.95f, 1};
    GameObject& floor = e.CreateObject("Floor");
    floor.GetTransform().localScale = {2, 1, 2};
    floor.AddComponent<MeshRenderer>("plane", Color{0.45f, 0.7f, 0.35f, 1});
    const char* shapes[] = {"sphere", "capsule", "cube", "cylinder"};
    const Color colours[] = {{0.95f, 0.6f, 0.2f, 1},
                             {0.9f, 0.9f, 0.85f, 1},
                             {0.6f, 0.4f, 0.3f, 1},
                             {0.3f, 0.5f, 0.9f, 1}};
    for (int i = 0; i < 12; ++i) {
        GameObject& o = e.CreateObject("Shape" + std::to_string(i));
        // Four columns at x = -3.3, -1.1, 1.1 and 3.3, and three rows at z = -1, 1 and 3; i = 6
        // stands at x = 1.1, z = 1.
        const float x = static_cast<float>(i % 4) * 2.2f - 3.3f;
        const float z = static_cast<float>(i / 4) * 2.0f - 1.0f;
        o.GetTransform().localPosition = {x, 0.6f, z};
        // Column 1 holds the capsules, which get the smaller scale.
        o.GetTransform().localScale = glm::vec3(i % 4 == 1 ? 0.6f : 1.1f);
        // Each shape is turned 0.4 radians further about the vertical axis than the one before.
        o.GetTransform().localRotation = glm::quat(glm::vec3(0, 0.4f * static_cast<float>(i), 0));
        o.AddComponent<MeshRenderer>(shapes[i % 4], colours[i % 4]);
    }
    GameObject& sparks = e.CreateObject("Sparks");
    sparks.GetTransform().localPosition = {0, 2, 0};
    ParticleSystem& ps = sparks.AddComponent<ParticleSystem>();
    // Equal to the burst below, so all of it fits.
    ps.maxParticles = 120;
    ps.startLifetime = 100.0f;
    ps.startSpeed = 0.5f;
    ps.shapeRadius = 1.5f;
    // With no steady emission and a lifetime of 100, the number of particles stays the same over
    // the short time a benchmark simulates.
    ps.emission.rateOverTime = 0;
    ps.startColor = {1, 0.9f, 0.3f, 1};
    // Comes last, so that the burst is made with the settings above.
    ps.Emit(120);
}

}  // namespace bench
