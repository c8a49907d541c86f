// A playing video drawn by the SDL renderer: a raw image showing the player's texture shows each
// frame of the clip in turn, in its colours.
#include <gtest/gtest.h>

#include "engine/media/VideoPlayer.h"
#include "tests/engine/RenderFixture.h"
#include "tests/support/media/VideoClip.h"

namespace {

using render_testing::RenderFixture;
using RenderVideoTest = RenderFixture;

TEST_F(RenderVideoTest, ARawImageShowsTheFrameThePlayerIsOn) {
    E().GetTime().SetTargetFrameRate(10);
    const auto file = DataDir() / "clip.mp4";
    const auto colours = testing_support::DistinctColours(3);
    testing_support::WriteVideoClip(file, {32, 32, 10, colours});
    engine::Canvas& canvas = PixelCanvas();
    auto& raw = engine::UiFactory::CreateRect(canvas.Owner(), "Video")
                    .Owner()
                    .AddComponent<engine::RawImage>();
    Place(raw, {50, 30, 100, 100});
    auto& player = raw.Owner().AddComponent<engine::VideoPlayer>();
    auto texture = std::make_shared<engine::Texture>();
    player.SetTargetTexture(texture);
    raw.texture = texture;
    player.SetUrl(file.string());
    for (int frame = 0; frame < 3; ++frame) {
        Draw();
        ASSERT_EQ(player.Frame(), frame);
        const auto& c = colours[static_cast<std::size_t>(frame)];
        const engine::Color expected{c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f};
        // The whole rectangle, in the frame's colour (within the codec's error).
        EXPECT_EQ(WhereColor(expected, 14.0f / 255.0f).count, 100 * 100) << "frame " << frame;
    }
}

}  // namespace
