// Meshes through cameras: depth order, lighting, culling, near-plane clipping, viewports, render
// textures shown by raw images, transparency, and the built-in shapes' geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/MeshLibrary.h"
#include "engine/render/MeshPrimitives.h"
#include "engine/render/MeshRasterizer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/MeshRenderer.h"
#include "tests/engine/RenderFixture.h"

using namespace engine;
using render_testing::Near;
using render_testing::PixelSet;
using render_testing::RenderFixture;

namespace {

// Channels of exactly 0 or 1 read back as bytes 0 and 255, and any two of these colours differ by
// a full unit in some channel, so the narrow tolerance of WhereColor cannot mix them up.
constexpr Color Red{1, 0, 0, 1};
constexpr Color Blue{0, 0, 1, 1};
constexpr Color Green{0, 1, 0, 1};

// Builds a left-handed view, so +z runs away from the eye, with a 60 degree vertical field of view
// and the near plane at 0.3. `forward` must not be parallel to the y axis, because the look-at
// basis is built from its cross product with that up vector. Tests needing another background, a
// viewport or a target set these on the returned view.
CameraView LookingForward(glm::vec3 eye, float aspect, glm::vec3 forward = {0, 0, 1}) {
    CameraView v;
    v.view = glm::lookAtLH(eye, eye + forward, glm::vec3(0, 1, 0));
    v.projection = glm::perspectiveLH(glm::radians(60.0f), aspect, 0.3f, 1000.0f);
    v.clearColor = Color::Black();
    return v;
}

// `camera` is an index into the camera list of the same frame, so reordering `cameras` changes
// which view an item appears in.
MeshItem Item(std::string mesh, glm::vec3 position, glm::vec3 scale, Color color, int camera = 0) {
    MeshItem item;
    item.mesh = std::move(mesh);
    // The scale acts on the mesh before the translation, so `position` is in world units and is
    // not multiplied by `scale`.
    item.world = glm::scale(glm::translate(glm::mat4(1.0f), position), scale);
    item.color = color;
    item.camera = camera;
    return item;
}

// Cameras and meshes handed to the draw list each frame, as the scene layer would.
class RenderMeshTest : public RenderFixture {
  public:
    void SetUp() override {
        RenderFixture::SetUp();
        // The callback copies the members each time it is asked for a scene, so a test may change
        // `cameras`, `meshes` or `light` between two Draw calls without registering again.
        token_ = RenderHost::Of(E()).AddSceneSource([this](DrawList& list) {
            list.cameras = cameras;
            list.meshes = meshes;
            list.light = light;
        });
        // Works on a copy, leaving the built-in cube lit. Without lighting a face comes out in
        // exactly the item's colour, which the pixel counts below depend on.
        auto flat = std::make_shared<Mesh>(MeshPrimitives::Cube());
        flat->unlit = true;
        MeshLibrary::Of(E()).Register("flat-cube", flat);
    }
    void TearDown() override {
        // The source captures `this` and is held by the engine's render host, so it has to go
        // while both still exist, before the base class tears the engine down.
        RenderHost::Of(E()).RemoveSceneSource(token_);
        RenderFixture::TearDown();
    }
    // 200 / 160 = 1.25; without the cast the integer division would give 1 and stretch the
    // picture.
    static constexpr float Aspect = static_cast<float>(Width) / Height;

    std::vector<CameraView> cameras;
    std::vector<MeshItem> meshes;
    SceneLight light;

  private:
    CallbackToken token_;
};

// The red front face is 9 units from the eye and about 31 pixels wide, the blue one 13 units away
// and about 64 pixels wide. Both list orders must give the same picture, which shows that depth
// decides and not drawing order.
TEST_F(RenderMeshTest, TheNearerMeshHidesTheFartherWhicheverIsListedFirst) {
    cameras = {LookingForward({0, 0, -10}, Aspect)};
    const MeshItem nearRed = Item("flat-cube", {0, 0, 0}, glm::vec3(2), Red);
    const MeshItem farBlue = Item("flat-cube", {0, 0, 6}, glm::vec3(6), Blue);
    for (const bool redFirst : {true, false}) {
        SCOPED_TRACE(redFirst);
        meshes = redFirst ? std::vector{nearRed, farBlue} : std::vector{farBlue, nearRed};
        Draw();
        EXPECT_TRUE(Near(At(Width / 2, Height / 2), Red));
        const PixelSet red = WhereColor(Red), blue = WhereColor(Blue);
        EXPECT_GT(red.count, 500);
        // The far cube shows all around the near one, which sits in its middle.
        EXPECT_GT(blue.count, red.count);
        EXPECT_LT(blue.minX, red.minX);
        EXPECT_GT(blue.maxX, red.maxX);
        // Pixel indices run from 0 to 199, so a centred shape averages 99.5 and not 100.
        EXPECT_NEAR(red.CentreX(), Width / 2.0 - 0.5, 1.0);
        EXPECT_NEAR(red.CentreY(), Height / 2.0 - 0.5, 1.0);
    }
}

TEST_F(RenderMeshTest, FacesAreLitByHowSquarelyTheyMeetTheLight) {
    cameras = {LookingForward({0, 0, -10}, Aspect)};
    // Light travelling straight away from the camera meets the front face head on.
    light.direction = {0, 0, 1};
    // A white face gets ambient + intensity * cosine: 0.2 + 0.5 * 1 = 0.7 head on, and 0.2 when
    // the light only grazes it or comes from behind.
    light.ambient = 0.2f;
    light.intensity = 0.5f;
    meshes = {Item("cube", {0, 0, 0}, glm::vec3(3), Color::White())};
    Draw();
    const Color front = At(Width / 2, Height / 2);
    EXPECT_NEAR(front.r, 0.7f, 0.01f);
    // Faceted meshes (no normals) light each face by its own normal, mirrored or not.
    auto facets = std::make_shared<Mesh>(MeshPrimitives::Cube());
    // With no vertex normals left, the shading has to take its normal from each triangle. A
    // negative x scale reverses the winding, which would turn such a normal away from the light if
    // mirroring were not accounted for.
    facets->normals.clear();
    MeshLibrary::Of(E()).Register("facets", facets);
    for (const float mirror : {1.0f, -1.0f}) {
        meshes = {Item("facets", {0, 0, 0}, {3 * mirror, 3, 3}, Color::White())};
        Draw();
        EXPECT_NEAR(At(Width / 2, Height / 2).r, 0.7f, 0.01f) << mirror;
    }
    meshes = {Item("cube", {0, 0, 0}, glm::vec3(3), Color::White())};

    // From above and to the side, the top face turned up into the light is brightest.
    cameras = {LookingForward({4, 5, -8}, Aspect, glm::normalize(glm::vec3(-4, -5, 8)))};
    // Straight down: the top face meets it at cosine 1 and gets 0.7, while the upright sides are
    // at right angles to it and keep only the ambient 0.2.
    light.direction = {0, -1, 0};
    Draw();
    const PixelSet top = WhereColor({0.7f, 0.7f, 0.7f, 1}, 0.01f);
    const PixelSet sides = WhereColor({0.2f, 0.2f, 0.2f, 1}, 0.01f);  // ambient only
    EXPECT_GT(top.count, 200);
    EXPECT_GT(sides.count, 200);
    // Rows count from the top of the screen, so the smaller y is the higher one.
    EXPECT_LT(top.CentreY(), sides.CentreY());  // the top face is drawn above the sides

    // Unlit meshes keep their colour as it is.
    cameras = {LookingForward({0, 0, -10}, Aspect)};
    // The light still points down, so a lit face turned to the camera would show only a fifth of
    // this colour.
    meshes = {Item("particle", {0, 0, 0}, glm::vec3(3), {0.3f, 0.6f, 0.9f, 1})};
    Draw();
    EXPECT_TRUE(Near(At(Width / 2, Height / 2), {0.3f, 0.6f, 0.9f, 1}));
}

TEST_F(RenderMeshTest, BackFacesAreCulledUnlessTheMeshIsDoubleSidedOrMirrored) {
    cameras = {LookingForward({0, 0, -5}, Aspect)};
    // Replaces the scene with one turned item, draws a frame and returns how many pixels are
    // mostly red, so every call is independent of the one before.
    auto facing = [&](float yawDegrees, glm::vec3 scale, const char* mesh) {
        MeshItem item = Item(mesh, {0, 0, 0}, scale, Red);
        // The rotation is multiplied on the right, so the mesh is turned first and scaled
        // afterwards. A negative x scale therefore mirrors the already turned shape.
        item.world = glm::rotate(item.world, glm::radians(yawDegrees), glm::vec3(0, 1, 0));
        meshes = {item};
        Draw();
        return WhereColor(Red, 0.5f).count;
    };
    auto twoSided = std::make_shared<Mesh>(MeshPrimitives::Quad());
    twoSided->doubleSided = true;
    twoSided->unlit = true;
    MeshLibrary::Of(E()).Register("card", twoSided);
    auto oneSided = std::make_shared<Mesh>(MeshPrimitives::Quad());
    oneSided->unlit = true;
    // Takes the name of a built-in shape; the registered mesh wins, so "quad" below means this
    // unlit copy.
    MeshLibrary::Of(E()).Register("quad", oneSided);

    const int front = facing(0, glm::vec3(2), "quad");
    EXPECT_GT(front, 1000);
    EXPECT_EQ(facing(180, glm::vec3(2), "quad"), 0);
    // Edges shared by left and right swap sides when turned round: a column may differ.
    const double edge = 2 * Height;
    // The slack is 2 * 160 = 320 pixels, two full columns of the screen.
    EXPECT_NEAR(facing(180, glm::vec3(2), "card"), front, edge);
    // A mirrored object turns its winding round with it: still seen from the front.
    EXPECT_NEAR(facing(0, {-2, 2, 2}, "quad"), front, edge);
    const int cube = facing(30, glm::vec3(2), "flat-cube");
    // Mirroring after a yaw of 30 degrees equals a yaw of -30 degrees on a mirrored cube, and a
    // mirrored cube is the same cube, so the two counts must agree.
    EXPECT_NEAR(facing(30, {-2, 2, 2}, "flat-cube"), facing(-30, glm::vec3(2), "flat-cube"), edge);
    EXPECT_GT(cube, 1000);
}

TEST_F(RenderMeshTest, GeometryBehindTheCameraIsClippedAtTheNearPlane) {
    // Standing on a huge floor that runs far behind the camera.
    CameraView camera = LookingForward({0, 1, 0}, Aspect);
    camera.clearColor = Blue;
    cameras = {camera};
    // With so few triangles, each has corners both ahead of and behind the eye. Projecting a
    // corner behind the eye without clipping would flip it to the other side of the horizon.
    auto floor = std::make_shared<Mesh>(MeshPrimitives::Plane(1));  // two big triangles
    floor->unlit = true;
    MeshLibrary::Of(E()).Register("floor", floor);
    meshes = {Item("floor", {0, 0, 0}, glm::vec3(100, 1, 100), Green)};
    Draw();
    // Floor below the horizon, sky above it, and nothing of the floor folded into the sky.
    for (int x = 0; x < Width; x += 9) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(Near(At(x, Height - 1), Green));
        EXPECT_TRUE(Near(At(x, 0), Blue));
    }
    const PixelSet green = WhereColor(Green);
    // The eye looks level, so the horizon lies at half height, row 80; the floor may start no
    // higher than row 79.
    EXPECT_GT(green.minY, Height / 2 - 2);
    // Every pixel from the first green row to the bottom must be green, which also rules out gaps
    // along the seam between the two triangles.
    EXPECT_EQ(green.count, Width * (Height - green.minY));
}

TEST_F(RenderMeshTest, ViewportsAndDepthOnlyClearsLayerCameras) {
    CameraView back = LookingForward({0, 0, -10}, Aspect);
    back.clearColor = Red;
    CameraView overlay = LookingForward({0, 0, -10}, Aspect);
    overlay.viewport = {0.5f, 0, 0.5f, 1};  // right half
    overlay.clearDepthOnly = true;
    // The list order is also the numbering that items use: 0 is `back`, 1 is `overlay`.
    cameras = {back, overlay};
    // Seen only by the overlay, drawn over the back camera's red.
    meshes = {Item("flat-cube", {0, 0, 0}, glm::vec3(2), Green, 1)};
    Draw();
    EXPECT_TRUE(Near(At(5, 5), Red));
    EXPECT_TRUE(Near(At(Width - 5, 5), Red));  // kept: depth-only clear
    const PixelSet green = WhereColor(Green);
    EXPECT_GT(green.count, 100);
    EXPECT_GE(green.minX, Width / 2);
    // The right half covers columns 100 to 199, whose middle is 200 * 0.75 - 0.5 = 149.5.
    EXPECT_NEAR(green.CentreX(), Width * 0.75 - 0.5, 1.0);

    overlay.clearDepthOnly = false;
    overlay.clearColor = Blue;
    // `cameras` holds copies, so changes to `overlay` reach the frame only after the list is
    // filled again.
    cameras = {back, overlay};
    Draw();
    EXPECT_TRUE(Near(At(5, 5), Red));
    EXPECT_TRUE(Near(At(Width - 5, 5), Blue));
    // 100 * 160 = 16000 pixels: the colour clear fills the whole viewport and does not spill into
    // the left half.
    EXPECT_EQ(WhereColor(Blue).count + WhereColor(Green).count, (Width / 2) * Height);
}

TEST_F(RenderMeshTest, TransparentMeshesBlendOverOpaqueOnesBehindThem) {
    cameras = {LookingForward({0, 0, -10}, Aspect)};
    // The glass is listed first but still blends over the wall behind it.
    meshes = {Item("flat-cube", {0, 0, 0}, glm::vec3(2), {1, 1, 1, 0.5f}),
              Item("flat-cube", {0, 0, 25}, glm::vec3(40), Red)};
    Draw();
    const Color mixed = At(Width / 2, Height / 2);
    // Half white over red gives 0.5 + 0.5 = 1 in red and 0.5 + 0 = 0.5 in green and blue. This
    // also relies on the glass cube's back face being culled, since a second layer would raise
    // green and blue to 0.75.
    EXPECT_TRUE(Near(mixed, {1, 0.5f, 0.5f, 1})) << mixed.r << " " << mixed.g << " " << mixed.b;
    // The wall is large enough to fill the screen, so a corner shows it without glass in front.
    EXPECT_TRUE(Near(At(3, 3), Red));
}

TEST_F(RenderMeshTest, ACameraRenderTextureIsShownByARawImage) {
    auto target = std::make_shared<Texture>();
    target->width = 64;
    target->height = 64;
    target->renderTarget = "test-target";
    // The aspect is that of the square 64 by 64 target, not that of the screen.
    CameraView camera = LookingForward({0, 0, -10}, 1.0f);
    camera.clearColor = Blue;
    camera.targetTexture = target;
    cameras = {camera};
    meshes = {Item("flat-cube", {0, 0, 0}, glm::vec3(3), Green)};

    Canvas& canvas = PixelCanvas();
    RawImage& raw = UiFactory::CreateRect(canvas.Owner(), "View").Owner().AddComponent<RawImage>();
    // Camera and raw image share one texture object; that is what links the drawn view to the
    // picture on the canvas.
    raw.texture = target;
    Place(raw, {100, 40, 64, 64});
    Draw();
    // No camera draws to the screen: black, except the raw image.
    const PixelSet blue = WhereColor(Blue), green = WhereColor(Green);
    // The rectangle has the texture's own size, so each texel lands on one pixel and the two
    // colours add up to exactly 4096.
    EXPECT_EQ(blue.count + green.count, 64 * 64);
    EXPECT_EQ(blue.minX, 100);
    EXPECT_EQ(blue.maxX, 163);
    // The rectangle is placed from the bottom, reaching from 40 to 104, while rows count from the
    // top: 160 - 104 = 56 is its first row.
    EXPECT_EQ(blue.minY, Height - 104);
    EXPECT_GT(green.count, 100);
    EXPECT_NEAR(green.CentreX(), 131.5, 1.0);
    EXPECT_NEAR(green.CentreY(), Height - 72.5, 1.0);
    EXPECT_TRUE(Near(At(5, 5), Color::Black()));
}

TEST_F(RenderMeshTest, SceneCamerasDrawTheirMeshRenderersIntoARenderTexture) {
    // The scene layer's own components, end to end.
    GameObject& cameraObject = E().CreateObject("Camera");
    cameraObject.GetTransform().localPosition = {0, 0, -10};
    Camera& camera = cameraObject.AddComponent<Camera>();
    camera.backgroundColor = Blue;
    camera.targetTexture = CreateRenderTexture(64, 64);
    GameObject& box = E().CreateObject("Box");
    box.GetTransform().localScale = glm::vec3(3);
    // The id resolves to the unlit cube registered in SetUp, so the box shows in plain green.
    box.AddComponent<MeshRenderer>("flat-cube", Green);

    Canvas& canvas = PixelCanvas();
    RawImage& raw = UiFactory::CreateRect(canvas.Owner(), "View").Owner().AddComponent<RawImage>();
    raw.texture = camera.targetTexture;
    Place(raw, {0, 0, 64, 64});
    Draw();
    EXPECT_EQ(WhereColor(Blue).count + WhereColor(Green).count, 64 * 64);
    EXPECT_GT(WhereColor(Green).count, 100);
}

TEST(RenderMeshGeometryTest, BuiltInShapesAreWellFormedAndFaceOutwards) {
    struct Case {
        const char* id;
        double volume;  // enclosed volume; 0 for open sheets
    };
    const double pi = 3.14159265358979;
    // The volumes fix the sizes: the sphere has radius 0.5, the capsule is a cylinder of radius
    // 0.5 and height 1 plus that sphere, and the cylinder has radius 0.5 and height 2. A zero
    // skips the volume and vertex normal checks.
    const Case cases[] = {{"cube", 1.0},        {"sphere", pi / 6}, {"capsule", pi / 4 + pi / 6},
                          {"cylinder", pi / 2}, {"particle", 0.0},  {"plane", 0.0},
                          {"quad", 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto mesh = MeshPrimitives::Find(c.id);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->Validate(), "");
        ASSERT_GT(mesh->TriangleCount(), 0u);
        double volume = 0;
        for (std::size_t t = 0; t < mesh->indices.size(); t += 3) {
            const glm::vec3 a = mesh->positions[mesh->indices[t]];
            const glm::vec3 b = mesh->positions[mesh->indices[t + 1]];
            const glm::vec3 cc = mesh->positions[mesh->indices[t + 2]];
            // Points to the side from which the winding counts as the front; its length grows with
            // the triangle's area.
            const glm::vec3 n = glm::cross(b - a, cc - a);
            const glm::vec3 centroid = (a + b + cc) / 3.0f;
            if (std::string(c.id) == "plane") {
                EXPECT_GT(n.y, 0);
            } else if (std::string(c.id) == "quad") {
                // Faces -z, towards a camera that looks along +z.
                EXPECT_LT(n.z, 0);
            } else {
                // These shapes surround the origin or bulge away from it, so an outward normal
                // agrees with the direction to the triangle's centre. The strict comparison also
                // rejects triangles without area.
                ASSERT_GT(glm::dot(n, centroid), 0) << "triangle " << t / 3 << " faces inwards";
            }
            // Signed volume of the tetrahedron between the origin and the triangle. Over a closed
            // surface with outward winding these add up to the enclosed volume, whereas a hole or
            // a flipped face would change the sum.
            volume += glm::dot(a, glm::cross(b, cc)) / 6.0;
        }
        if (c.volume > 0) {
            // Flat facets cut slightly inside a round surface, hence the 3 percent.
            EXPECT_NEAR(volume, c.volume, c.volume * 0.03);
        }
        // Vertex normals point out where the faces do.
        for (std::size_t i = 0; i < mesh->positions.size() && c.volume > 0; ++i)
            EXPECT_GE(glm::dot(mesh->normals[i], mesh->positions[i]), 0.0f);
    }
    EXPECT_EQ(MeshPrimitives::Find("teapot"), nullptr);
}

TEST(RenderMeshGeometryTest, MeshesCombineAndGetNormalsFromTheirFaces) {
    Mesh body = MeshPrimitives::Cube();
    body.colors.assign(body.positions.size(), Red);
    Mesh head = MeshPrimitives::Sphere(8, 6);
    // The parts now differ both ways: the body has colours and normals, the head neither, and
    // Append must still leave arrays that pass Validate.
    head.normals.clear();
    const std::size_t bodyVertices = body.positions.size();
    body.Append(head);
    EXPECT_EQ(body.Validate(), "");
    EXPECT_EQ(body.positions.size(), bodyVertices + head.positions.size());
    // The colourless part comes in white; the shifted indices point at its own vertices.
    EXPECT_EQ(body.colors.back(), Color::White());
    EXPECT_EQ(body.colors.front(), Red);
    // The cube has 12 triangles, so its indices end at 35 and number 36 is the head's first.
    // Unshifted, it would point at a cube vertex.
    EXPECT_GE(body.indices[36], bodyVertices);

    Mesh sphere = MeshPrimitives::Sphere(16, 12);
    // Copied because RecalculateNormals overwrites the array.
    const auto given = sphere.normals;
    sphere.RecalculateNormals();
    // A vertex that no triangle uses gets no normal from the faces, so it is left out of the
    // comparison.
    std::vector<bool> used(given.size(), false);
    for (const auto i : sphere.indices) used[i] = true;
    for (std::size_t i = 0; i < given.size(); ++i)
        if (used[i]) {
            // For unit normals 0.97 allows about 14 degrees between the exact normal and the one
            // averaged from the facets.
            EXPECT_GT(glm::dot(given[i], sphere.normals[i]), 0.97f) << i;
        }

    Mesh broken = MeshPrimitives::Quad();
    // The index lies beyond the quad's vertices and also leaves an incomplete triangle; Validate
    // reports problems as a non-empty text.
    broken.indices.push_back(99);
    EXPECT_NE(broken.Validate(), "");
}

TEST(RenderMeshGeometryTest, TheLibraryPrefersRegisteredMeshesAndAnItemsOwnMesh) {
    MeshLibrary library;
    // Compares pointers, so both lookups must hand out the same shared instance and not equal
    // copies.
    EXPECT_EQ(library.Find("cube"), MeshPrimitives::Find("cube"));
    auto custom = std::make_shared<Mesh>(MeshPrimitives::Sphere());
    library.Register("cube", custom);
    EXPECT_EQ(library.Find("cube"), custom);
    MeshItem item;
    item.mesh = "cube";
    EXPECT_EQ(library.Resolve(item), custom.get());
    auto own = std::make_shared<Mesh>(MeshPrimitives::Quad());
    item.meshRef = own;
    // The full order is the item's own mesh, then a registered one, then the built-in shape, and
    // null when none fits.
    EXPECT_EQ(library.Resolve(item), own.get());
    // Registering null takes the entry away, which uncovers the built-in cube again.
    library.Register("cube", nullptr);
    item.meshRef = nullptr;
    EXPECT_EQ(library.Resolve(item), MeshPrimitives::Find("cube").get());
    item.mesh = "nothing";
    EXPECT_EQ(library.Resolve(item), nullptr);
    EXPECT_FALSE(library.Contains("nothing"));
}

TEST(RenderMeshGeometryTest, TheRasterizerDrawsIconsWithoutAWindow) {
    // A transparent background around an opaque model, straight into a texture.
    DrawList list;
    CameraView camera = LookingForward({0, 0, -4}, 1.0f);
    camera.clearColor = Color::Clear();
    list.cameras = {camera};
    list.meshes = {Item("sphere", {0, 0, 0}, glm::vec3(2), Red)};
    RasterTarget target;
    target.Resize(32, 32);
    MeshRasterizer rasterizer;
    // Draws camera 0 of the list. The callback stands in for a mesh library and looks only among
    // the built-in shapes.
    rasterizer.DrawCamera(
        list, 0, target, [](const MeshItem& i) { return MeshPrimitives::Find(i.mesh).get(); },
        nullptr);
    const Texture icon = target.ToTexture("icon");
    ASSERT_EQ(icon.pixels.size(), 32u * 32u * 4u);
    // The sphere covers a radius of about 7 pixels around the middle, so the corner keeps the
    // clear colour's zero alpha.
    EXPECT_EQ(target.At(0, 0).a, 0.0f);
    EXPECT_EQ(target.At(16, 16).a, 1.0f);
    // The sphere is lit, so its red depends on the shading and is only given a lower bound.
    EXPECT_GT(target.At(16, 16).r, 0.4f);
    EXPECT_GT(rasterizer.Stats().trianglesDrawn, 0u);
    EXPECT_LT(rasterizer.Stats().trianglesDrawn, rasterizer.Stats().trianglesSubmitted);  // culled
}

}  // namespace
