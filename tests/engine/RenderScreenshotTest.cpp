// Screenshots: valid PNG files of the drawn frame; on-demand drawing for headless runs and the
// script command that asks for a picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <stb_image.h>

#include "engine/render/PngFile.h"
#include "engine/script/ScriptRunner.h"
#include "tests/engine/RenderFixture.h"

using namespace engine;
using render_testing::Near;
using render_testing::RenderFixture;

namespace {

constexpr Color Red{1, 0, 0, 1};
constexpr Color Teal{0, 0.5f, 0.5f, 1};

class RenderScreenshotTest : public RenderFixture {
  public:
    std::filesystem::path File(const std::string& name) const { return DataDir() / name; }
    // A teal screen with a red box at the bottom left.
    void Scene() {
        Canvas& canvas = PixelCanvas();
        Box(canvas.Owner(), "Back", {0, 0, Width, Height}, Teal);
        Box(canvas.Owner(), "Box", {0, 0, 20, 10}, Red);
    }
};

struct Decoded {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> rgba;
};

Decoded Decode(const std::filesystem::path& path) {
    Decoded d;
    unsigned char* data = stbi_load(path.string().c_str(), &d.width, &d.height, &d.channels, 4);
    if (!data) return d;
    d.rgba.assign(data, data + static_cast<std::size_t>(d.width) * d.height * 4);
    stbi_image_free(data);
    return d;
}

TEST_F(RenderScreenshotTest, AScreenshotIsAPngOfTheFrameAtItsSize) {
    Scene();
    EXPECT_FALSE(renderer->Screenshot(File("early.png")));  // nothing drawn yet
    Draw();
    const auto path = File("shots/frame.png");  // the folder is made on the way
    ASSERT_TRUE(RenderHost::Of(E()).Screenshot(path)) << renderer->LastError();
    const Decoded png = Decode(path);
    ASSERT_EQ(png.width, Width);
    ASSERT_EQ(png.height, Height);
    // The same pixels as the frame, opaque.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(png.rgba[i], pixels[i]) << i;
        ASSERT_EQ(png.rgba[i + 1], pixels[i + 1]) << i;
        ASSERT_EQ(png.rgba[i + 2], pixels[i + 2]) << i;
        ASSERT_EQ(png.rgba[i + 3], 255) << i;
    }
    // Row 0 of the file is the top of the screen: the red box is in the last rows.
    const std::size_t bottomLeft = static_cast<std::size_t>(Height - 1) * Width * 4;
    EXPECT_EQ(png.rgba[bottomLeft], 255);
    EXPECT_EQ(png.rgba[0], 0);

    const auto back = PngFile::Read(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width, Width);
}

TEST_F(RenderScreenshotTest, AScreenshotThatCannotBeWrittenSaysSo) {
    Scene();
    Draw();
    // A file where the folder should be.
    std::ofstream(File("blocker")) << "x";
    EXPECT_FALSE(renderer->Screenshot(File("blocker/frame.png")));
    EXPECT_FALSE(renderer->LastError().empty());
    EXPECT_FALSE(renderer->Screenshot(DataDir()));  // a folder, not a file
}

TEST_F(RenderScreenshotTest, OnDemandDrawsOnlyWhenAPictureIsAskedFor) {
    RenderHost& host = RenderHost::Of(E());
    host.SetRenderer(renderer.get(), RenderMode::OnDemand);
    Scene();
    Frames(5);
    EXPECT_EQ(renderer->FramesDrawn(), 0);
    // Changed after the last frame: the picture shows the state as it is now.
    E().FindObject("Box")->GetComponent<Image>()->color = Teal;
    ASSERT_TRUE(host.Screenshot(File("now.png")));
    EXPECT_EQ(renderer->FramesDrawn(), 1);
    const Decoded png = Decode(File("now.png"));
    ASSERT_EQ(png.width, Width);
    const std::size_t bottomLeft = static_cast<std::size_t>(Height - 1) * Width * 4;
    EXPECT_EQ(png.rgba[bottomLeft], 0);
    Frames(3);
    EXPECT_EQ(renderer->FramesDrawn(), 1);
}

TEST_F(RenderScreenshotTest, TheScriptScreenshotCommandWritesThePicture) {
    RenderHost::Of(E()).SetRenderer(renderer.get(), RenderMode::OnDemand);
    Scene();
    const auto path = File("script shot.png");
    auto script =
        ScriptRunner::FromText("frames 2\nscreenshot " + path.string() + "\n", "shots.txt");
    const ScriptResult result = script.Run(E());
    ASSERT_EQ(result.status, ScriptRunner::StatusOk) << result.message;
    const Decoded png = Decode(path);
    EXPECT_EQ(png.width, Width);
    EXPECT_EQ(png.height, Height);
    EXPECT_TRUE(Near({png.rgba[0] / 255.0f, png.rgba[1] / 255.0f, png.rgba[2] / 255.0f, 1}, Teal));
}

}  // namespace
