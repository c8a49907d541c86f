// The renderer's fast paths against the plain one: the scene rasterised in bands on several
// threads, the UI kept as a layer laid over the scene and redrawn only when it changes, the
// scene drawn only where the UI lets it show, and unchanged frames kept as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/MeshLibrary.h"
#include "engine/render/MeshPrimitives.h"
#include "engine/render/sdl/TtfFonts.h"
#include "engine/ui/FontMetrics.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "tests/engine/RenderFixture.h"

using namespace engine;
using render_testing::RenderFixture;

namespace {

// Draws one small 3D scene, mostly with UI over it, through renderers made with different options,
// and compares the frames byte by byte or by the renderer's counters. The scene lives in two
// vectors that a scene source copies into the draw list, so a test changes the picture by editing
// them and drawing again. Swapping the renderer leaves the scene and the canvases in place, which
// makes two frames comparable. Counters belong to the current renderer and must be read before the
// next swap.
constexpr SdlRendererOptions Plain{.retainedUi = false, .threads = 1, .skipUnchangedFrames = false};

MeshItem Item(std::string mesh, glm::vec3 position, glm::vec3 scale, Color color, float turn = 0) {
    MeshItem item;
    item.mesh = std::move(mesh);
    // The product is translate * rotate * scale, so a mesh is scaled along its own axes first,
    // then turned by `turn` radians, then moved.
    item.world = glm::scale(
        glm::rotate(glm::translate(glm::mat4(1.0f), position), turn, glm::vec3(0.3f, 1, 0.2f)),
        scale);
    item.color = color;
    return item;
}

// The largest difference of any channel between two frames of the same size.
int LargestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int most = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        most = std::max(most, std::abs(int{a[i]} - int{b[i]}));
    // Two bytes differ by at most 255, so 256 for unequal sizes fails every tolerance used here.
    return a.size() == b.size() ? most : 256;
}

class RenderPathsTest : public RenderFixture {
  public:
    void SetUp() override {
        RenderFixture::SetUp();
        // The lambda reads the vectors through `this` when it is called, so later edits reach the
        // next draw without registering again.
        token_ = RenderHost::Of(E()).AddSceneSource([this](DrawList& list) {
            list.cameras = cameras;
            list.meshes = meshes;
        });
        CameraView camera;
        // Left-handed view: the camera stands at z = -8 and looks towards +z, so a smaller z is
        // nearer. The cube at z = -7.5 is the one that reaches the near plane.
        camera.view = glm::lookAtLH(glm::vec3(0, 1, -8), glm::vec3(0), glm::vec3(0, 1, 0));
        camera.projection =
            glm::perspectiveLH(glm::radians(60.0f), float{Width} / Height, 0.3f, 100.0f);
        camera.clearColor = {0.2f, 0.3f, 0.5f, 1};
        cameras = {camera};
        // Overlapping, lit, clipped by the near plane and the screen's edges, and see-through.
        meshes = {Item("sphere", {0, 0, 0}, glm::vec3(3), {0.9f, 0.5f, 0.2f, 1}),
                  Item("cube", {-2.5f, 0.5f, 1}, glm::vec3(2.5f), {0.2f, 0.8f, 0.3f, 1}, 0.7f),
                  Item("capsule", {3.5f, -1, -1}, glm::vec3(1.5f), {0.6f, 0.6f, 0.9f, 1}, 1.1f),
                  Item("cube", {0, 0, -7.5f}, glm::vec3(1.5f), {0.8f, 0.8f, 0.8f, 1}, 0.4f),
                  Item("sphere", {1, 0.5f, -2}, glm::vec3(2), {1, 1, 1, 0.5f})};
    }
    void TearDown() override {
        // Goes before the base teardown, while the engine is still there; the source holds a
        // pointer to this fixture and must not outlive it.
        RenderHost::Of(E()).RemoveSceneSource(token_);
        RenderFixture::TearDown();
    }
    // Replaces the fixture's renderer by one with `options`.
    void Use(SdlRendererOptions options) {
        // The old renderer goes before the new one is made, because destroying a renderer puts the
        // fixed font measure back and would otherwise do so after the new one is set up.
        renderer.reset();
        std::string error;
        renderer = SdlRenderer::Create(E(), Width, Height, error, options);
        ASSERT_NE(renderer, nullptr) << error;
        RenderHost::Of(E()).SetRenderer(renderer.get());
    }
    std::vector<std::uint8_t> DrawWith(SdlRendererOptions options) {
        Use(options);
        Draw();
        // Returns a copy, so a frame survives the next draw. The renderer stays in use for reading
        // its counters.
        return pixels;
    }
    // Translucent and opaque panels, a text and a quad off the screen.
    void AddUi() {
        Canvas& canvas = PixelCanvas();
        Box(canvas.Owner(), "Bar", {0, 120, 200, 40}, {1, 1, 1, 1});
        Box(canvas.Owner(), "Card", {20, 30, 100, 60}, {0.1f, 0.1f, 0.6f, 0.6f});
        // Overlaps "Card" at x 70 to 120 and y 30 to 60, so two translucent panels blend there
        // before the scene shows through.
        Box(canvas.Owner(), "Over", {70, 10, 110, 50}, {0.9f, 0.2f, 0.2f, 0.35f});
        Box(canvas.Owner(), "Gone", {300, 10, 50, 50}, {0, 1, 0, 1});
        Text& label = UiFactory::CreateText(canvas.Owner(), "Label", "Zoofold", 20);
        label.color = {0, 0, 0, 1};
        Place(label, {10, 125, 180, 30});
    }

    std::vector<CameraView> cameras;
    std::vector<MeshItem> meshes;

  private:
    CallbackToken token_;
};

TEST_F(RenderPathsTest, BandsOnSeveralThreadsDrawEveryPixelAsOneThreadDoes) {
    AddUi();
    struct Case {
        const char* name;
        SdlRendererOptions one;
        SdlRendererOptions many;
    };
    // `spreadPixels = 0` has even this small frame split among the threads; the last case keeps
    // the default, under which it counts as small.
    const Case cases[] = {
        {"plain",
         Plain,
         {.retainedUi = false, .threads = 4, .spreadPixels = 0, .skipUnchangedFrames = false}},
        {"retained UI", {.threads = 1}, {.threads = 4, .spreadPixels = 0}},
        {"more threads than rows need", {.threads = 1}, {.threads = 7, .spreadPixels = 0}},
        {"small frames on the calling thread", {.threads = 1}, {.threads = 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto single = DrawWith(c.one);
        // Read now, since the next DrawWith replaces this renderer.
        const std::size_t written = renderer->MeshStats().pixelsWritten;
        const auto banded = DrawWith(c.many);
        EXPECT_EQ(renderer->Options().threads, c.many.threads);
        EXPECT_EQ(LargestDifference(single, banded), 0);
        EXPECT_EQ(renderer->MeshStats().pixelsWritten, written);
        // Without this, two empty scenes would pass as equal.
        EXPECT_GT(written, 0u);
    }
}

TEST_F(RenderPathsTest, TheRetainedLayerOverTheSceneMatchesDrawingTheUiOverIt) {
    AddUi();
    const auto plain = DrawWith(Plain);
    // Default options keep the UI as a layer and skip unchanged frames.
    const auto retained = DrawWith({});
    // The layer is blended in eight bits before it meets the scene: a rounding step more.
    EXPECT_LE(LargestDifference(plain, retained), 2);
    // Without a camera the UI lies over black, as the plain path clears it.
    cameras.clear();
    // The two calls may run in either order; both return copies and the difference is symmetric.
    EXPECT_LE(LargestDifference(DrawWith(Plain), DrawWith({})), 2);
}

TEST_F(RenderPathsTest, TheUiLayerIsRedrawnOnlyWhenTheUiChanges) {
    Use({});
    Canvas& canvas = PixelCanvas();
    Image& card = Box(canvas.Owner(), "Card", {20, 30, 100, 60}, {0.1f, 0.1f, 0.6f, 1});
    Draw();
    EXPECT_EQ(renderer->UiLayerRedraws(), 1);
    const auto still = pixels;
    // This translate works in the mesh's own space, where the scale is 3: a step of 0.05 moves the
    // sphere 0.15 units, 0.45 after three rounds.
    for (int i = 1; i <= 3; ++i) {
        // The scene moves under a still UI.
        meshes[0].world = glm::translate(meshes[0].world, glm::vec3(0.05f, 0, 0));
        Draw();
        EXPECT_EQ(renderer->UiLayerRedraws(), 1);
        EXPECT_TRUE(renderer->LastFrameChanged());
    }
    EXPECT_NE(pixels, still);
    // What a window must show again: the rows the mesh moved in, not the whole frame.
    const PixelRect moved = renderer->LastChangedArea();
    EXPECT_GT(moved.height, 0);
    EXPECT_LT(moved.height, Height);
    card.color = {0.9f, 0.9f, 0.1f, 1};
    Draw();
    // A UI change reports the whole frame, though the card covers only part of it.
    EXPECT_EQ(renderer->LastChangedArea(), (PixelRect{0, 0, Width, Height}));
    EXPECT_EQ(renderer->UiLayerRedraws(), 2);
    // At counts rows from the top, boxes from the bottom: this is the point (50, 50), inside the
    // card.
    EXPECT_TRUE(render_testing::Near(At(50, Height - 50), {0.9f, 0.9f, 0.1f, 1}));
}

TEST_F(RenderPathsTest, AnUnchangedFrameIsKeptAndAChangedOneDrawn) {
    Use({});
    AddUi();
    Draw();
    const auto first = pixels;
    Draw();
    EXPECT_FALSE(renderer->LastFrameChanged());
    EXPECT_EQ(renderer->LastChangedArea(), PixelRect{});
    EXPECT_EQ(renderer->FramesSkipped(), 1);
    EXPECT_EQ(pixels, first);
    // Only a colour changes, so comparing transforms alone would wrongly keep the old frame.
    meshes[1].color = {1, 0, 1, 1};
    Draw();
    EXPECT_TRUE(renderer->LastFrameChanged());
    EXPECT_EQ(renderer->FramesSkipped(), 1);
    EXPECT_NE(pixels, first);
    // The plain path draws every frame.
    Use(Plain);
    Draw();
    Draw();
    EXPECT_EQ(renderer->FramesSkipped(), 0);
    EXPECT_TRUE(renderer->LastFrameChanged());
}

TEST_F(RenderPathsTest, TheSceneIsDrawnOnlyWhereTheUiLetsItShow) {
    const auto open = DrawWith({});
    const std::size_t everywhere = renderer->MeshStats().pixelsWritten;
    enum class Drawn { Some, None, All };
    struct Case {
        const char* name;
        Rect panel;
        float alpha;
        Drawn drawn;
    };
    constexpr float W = Width, H = Height;
    // An alpha of 0.99 is about 252 of 255, so the scene still shows faintly and must be drawn in
    // full; only a fully opaque panel may hide it.
    const Case cases[] = {
        {"an opaque lower half", {0, 0, W, H / 2}, 1, Drawn::Some},
        {"an opaque panel over everything", {0, 0, W, H}, 1, Drawn::None},
        {"a translucent panel over everything", {0, 0, W, H}, 0.5f, Drawn::All},
        {"an almost opaque panel over everything", {0, 0, W, H}, 0.99f, Drawn::All},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas& canvas = PixelCanvas();
        Box(canvas.Owner(), "Panel", c.panel, {0.3f, 0.3f, 0.3f, c.alpha});
        const auto plain = DrawWith(Plain);
        const auto fast = DrawWith({});
        // Belongs to the default renderer, which drew last; the plain one is already gone.
        const std::size_t written = renderer->MeshStats().pixelsWritten;
        EXPECT_LE(LargestDifference(plain, fast), 2);
        switch (c.drawn) {
            case Drawn::Some:
                EXPECT_GT(written, 0u);
                EXPECT_LT(written, everywhere);
                break;
            case Drawn::None:
                EXPECT_EQ(written, 0u);
                break;
            case Drawn::All:
                EXPECT_EQ(written, everywhere);
                break;
        }
        // Removes the panel so that the next case, and the final comparison with the bare scene,
        // start without UI.
        E().DestroyImmediate(&canvas.Owner());
    }
    EXPECT_EQ(LargestDifference(open, DrawWith({})), 0);
}

TEST_F(RenderPathsTest, OnlyTheRowsAMovingMeshCoversAreDrawnAgainAndNothingIsLeftBehind) {
    AddUi();
    Use({});
    Draw();
    // The first frame has nothing to keep, so its count stands for a full drawing.
    const std::size_t full = renderer->MeshStats().pixelsWritten;
    struct Step {
        const char* name;
        glm::vec3 by;
    };
    // The steps add up: the capsule's height goes from -1 to 1.5 and then to -4.5.
    const Step steps[] = {{"a little to the side", {0.3f, 0, 0}},
                          {"far up, out of its old rows", {0, 2.5f, 0}},
                          {"back down past the screen's edge", {0, -6, 0}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Multiplying from the left moves the mesh in world space, unaffected by its own turn and
        // scale.
        meshes[2].world = glm::translate(glm::mat4(1.0f), step.by) * meshes[2].world;
        Draw();
        const auto kept = pixels;
        EXPECT_LT(renderer->MeshStats().pixelsWritten, full);
        // A renderer drawing the same state from nothing gets every pixel the same.
        auto fresh = std::move(renderer);
        // `fresh` holds the renderer under test meanwhile, so Use does not destroy it and its kept
        // frame lasts into the next step.
        const auto drawn = DrawWith({});
        EXPECT_EQ(LargestDifference(kept, drawn), 0);
        renderer = std::move(fresh);
        RenderHost::Of(E()).SetRenderer(renderer.get());
        // The assignment above destroyed the comparison renderer, which brings back the fixed
        // measure; the surviving renderer's font has to be set again or the text would be laid out
        // differently.
        FontMetricsHost::Of(E()).SetMetrics(renderer->FontMetrics());
    }
}

}  // namespace
