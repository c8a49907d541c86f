// The video player: frames paced on the virtual clock and their colours, the end of each pass
// reported once, looping, sized targets, restarting from the end handler, and files that cannot
// be played (logged, reported, never a crash).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "engine/media/VideoPlayer.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/media/VideoClip.h"

namespace {

using engine::VideoPlayer;
using testing_support::Rgb;

class VideoPlayerTest : public testing_support::EngineFixture {
  protected:
    // A clip of `frames` distinct colours at `fps`.
    std::filesystem::path Clip(const std::string& name, int frames, int fps = 10, int width = 32,
                               int height = 32) {
        const auto file = DataDir() / name;
        testing_support::WriteVideoClip(
            file, {width, height, fps, testing_support::DistinctColours(frames)});
        return file;
    }
    VideoPlayer& Player(const std::filesystem::path& file, bool loop = false) {
        auto& object = E().CreateObject("Screen");
        auto& player = object.AddComponent<VideoPlayer>();
        player.isLooping = loop;
        player.SetUrl(file.string());
        player.loopPointReached.Add([this](VideoPlayer&) { ++ends; });
        player.errorReceived.Add(
            [this](VideoPlayer&, const std::string& e) { errors.push_back(e); });
        return player;
    }
    // The centre pixel of the texture, as RGB.
    static Rgb Centre(const engine::Texture& t) {
        const std::size_t at = (static_cast<std::size_t>(t.height / 2) * t.width + t.width / 2) * 4;
        return {t.pixels.at(at), t.pixels.at(at + 1), t.pixels.at(at + 2)};
    }
    static void ExpectColour(const Rgb& actual, const Rgb& expected, const std::string& where) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual[c], expected[c], 12) << where << " channel " << c;
    }
    int ends = 0;
    std::vector<std::string> errors;
};

// Engine frame rate, clip frame rate, frames: the frame on screen after each engine frame.
struct PacingCase {
    int engineFps;
    int clipFps;
    int frames;
    std::vector<std::int64_t> shown;  // Frame() after each engine frame, from the first
    int endsAtFrame;                  // engine frame (1-based) at which the end is reported
};

TEST_F(VideoPlayerTest, ShowsFrameNAtNOverTheFrameRateAndReportsTheEndOnce) {
    const PacingCase cases[] = {
        // Four engine frames per video frame.
        {40, 10, 3, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, 13},
        // The engine is slower than the clip: frames in between are skipped.
        {5, 10, 6, {0, 2, 4}, 4},
        // Same rate: one video frame per engine frame.
        {25, 25, 4, {0, 1, 2, 3}, 5},
    };
    for (const auto& c : cases) {
        const std::string where = std::to_string(c.engineFps) + "/" + std::to_string(c.clipFps);
        E().GetTime().SetTargetFrameRate(c.engineFps);
        ends = 0;
        const auto colours = testing_support::DistinctColours(c.frames);
        VideoPlayer& player =
            Player(Clip("pace-" + std::to_string(c.engineFps) + ".mp4", c.frames, c.clipFps));
        std::vector<std::int64_t> shown;
        int endFrame = 0;
        for (int i = 1; i <= static_cast<int>(c.shown.size()) + 3; ++i) {
            Frames(1);
            if (ends > 0 && endFrame == 0) endFrame = i;
            if (i <= static_cast<int>(c.shown.size())) {
                shown.push_back(player.Frame());
                ASSERT_GE(player.Frame(), 0) << where;
                ExpectColour(Centre(*player.TargetTexture()),
                             colours[static_cast<std::size_t>(player.Frame())],
                             where + " frame " + std::to_string(player.Frame()));
            }
        }
        EXPECT_EQ(shown, c.shown) << where;
        EXPECT_EQ(endFrame, c.endsAtFrame) << where;
        EXPECT_EQ(ends, 1) << where;
        EXPECT_FALSE(player.IsPlaying()) << where;
        EXPECT_EQ(player.FrameCount(), c.frames) << where;
        EXPECT_DOUBLE_EQ(player.FrameRate(), c.clipFps) << where;
        // Stopped on its last frame.
        ExpectColour(Centre(*player.TargetTexture()), colours.back(), where + " after the end");
        EXPECT_TRUE(errors.empty()) << where;
        E().DestroyImmediate(&player.Owner());
    }
}

TEST_F(VideoPlayerTest, LoopingStartsEachPassAgainAndReportsEveryPassOnce) {
    E().GetTime().SetTargetFrameRate(10);
    VideoPlayer& player = Player(Clip("loop.mp4", 4), true);
    std::vector<std::int64_t> shown;
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        shown.push_back(player.Frame());
    }
    EXPECT_EQ(shown, (std::vector<std::int64_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(player.Passes(), 2);
    EXPECT_TRUE(player.IsPlaying());
    const auto colours = testing_support::DistinctColours(4);
    ExpectColour(Centre(*player.TargetTexture()), colours[1], "second frame of the third pass");

    // Looping turned off during a pass: that pass is the last.
    player.isLooping = false;
    Frames(5);
    EXPECT_EQ(ends, 3);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.Frame(), 3);
    ExpectColour(Centre(*player.TargetTexture()), colours[3], "last frame");
}

TEST_F(VideoPlayerTest, ScalesIntoASizedTargetAndTakesTheVideoSizeOtherwise) {
    const auto file = Clip("size.mp4", 2, 10, 48, 32);
    auto sized = std::make_shared<engine::Texture>();
    sized->width = 12;
    sized->height = 6;
    VideoPlayer& player = Player(file);
    player.SetTargetTexture(sized);
    Frames(1);
    ASSERT_TRUE(player.IsPrepared());
    EXPECT_EQ(player.TargetTexture(), sized);
    EXPECT_EQ(sized->width, 12);
    EXPECT_EQ(sized->height, 6);
    EXPECT_EQ(sized->pixels.size(), 12u * 6u * 4u);
    EXPECT_GT(sized->version, 0u);
    EXPECT_EQ(player.Width(), 48);
    EXPECT_EQ(player.Height(), 32);
    ExpectColour(Centre(*sized), testing_support::DistinctColours(1)[0], "scaled");

    VideoPlayer& own = Player(file);
    Frames(1);
    ASSERT_TRUE(own.TargetTexture());
    EXPECT_EQ(own.TargetTexture()->width, 48);
    EXPECT_EQ(own.TargetTexture()->height, 32);
    EXPECT_EQ(own.TargetTexture()->pixels.size(), 48u * 32u * 4u);
}

// Rows whose byte length is not a multiple of the scaler's vector width (360 * 4 = 1440): the
// scaler must never write past a frame's last row.
TEST_F(VideoPlayerTest, PicturesOfAnyWidthArriveWholeInTheirColours) {
    const std::pair<int, int> sizes[] = {{360, 640}, {90, 50}, {362, 202}, {320, 180}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const auto file = Clip("wide" + std::to_string(width) + ".mp4", 3, 10, width, height);
        VideoPlayer& player = Player(file);
        const int endsBefore = ends;
        for (int frame = 0; frame < 3; ++frame) {
            Seconds(0.1);
            ASSERT_TRUE(player.TargetTexture());
            const engine::Texture& t = *player.TargetTexture();
            ASSERT_EQ(t.pixels.size(), static_cast<std::size_t>(width) * height * 4);
            const auto colour = testing_support::DistinctColours(
                3)[static_cast<std::size_t>(std::max<std::int64_t>(0, player.Frame()))];
            ExpectColour(Centre(t), colour, "centre");
            // The last pixel of the last row is the frame's colour too.
            const std::size_t last = t.pixels.size() - 4;
            ExpectColour({t.pixels[last], t.pixels[last + 1], t.pixels[last + 2]}, colour,
                         "corner");
        }
        Seconds(0.3);
        EXPECT_EQ(ends, endsBefore + 1);
        E().Destroy(&player.Owner());
        Frames(1);
    }
}

TEST_F(VideoPlayerTest, AnEndHandlerThatSetsTheNextClipPlaysItFromItsFirstFrame) {
    E().GetTime().SetTargetFrameRate(10);
    const auto second = Clip("second.mp4", 3);
    VideoPlayer& player = Player(Clip("first.mp4", 2));
    int prepared = 0;
    player.prepareCompleted.Add([&](VideoPlayer&) { ++prepared; });
    // The embedded square's way: the end handler sets the next creation's address.
    engine::CallbackToken next;
    next = player.loopPointReached.Add([&](VideoPlayer& p) {
        p.loopPointReached.Remove(next);
        p.SetUrl(second.string());
    });
    std::vector<std::int64_t> shown;
    for (int i = 0; i < 7; ++i) {
        Frames(1);
        shown.push_back(player.Frame());
    }
    // Two frames of the first clip, then the second from its first frame, then its end.
    EXPECT_EQ(shown, (std::vector<std::int64_t>{0, 1, 0, 1, 2, 2, 2}));
    EXPECT_EQ(prepared, 2);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(player.FrameCount(), 3);
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(VideoPlayerTest, PauseHoldsTheFrameAndPlayResumesWhereItWas) {
    E().GetTime().SetTargetFrameRate(10);
    VideoPlayer& player = Player(Clip("pause.mp4", 4));
    Frames(2);
    EXPECT_EQ(player.Frame(), 1);
    player.Pause();
    Frames(5);
    EXPECT_EQ(player.Frame(), 1);
    EXPECT_TRUE(player.IsPaused());
    player.Play();
    Frames(1);
    EXPECT_EQ(player.Frame(), 2);
    Frames(2);
    EXPECT_EQ(ends, 1);
}

TEST_F(VideoPlayerTest, FilesThatCannotBePlayedAreLoggedAndEndThePlaybackOnce) {
    const auto good = Clip("good.mp4", 3);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto write = [this](const std::string& name, const std::string& content) {
        std::ofstream(DataDir() / name, std::ios::binary) << content;
        return (DataDir() / name).string();
    };
    std::filesystem::create_directories(DataDir() / "folder.mp4");
    const struct {
        std::string name;
        std::string url;
    } cases[] = {
        {"missing", (DataDir() / "nothing-here.mp4").string()},
        {"empty", write("empty.mp4", "")},
        {"not a video", write("text.mp4", std::string(4096, 'x'))},
        {"cut short", write("cut.mp4", bytes.substr(0, bytes.size() / 3))},
        {"a folder", (DataDir() / "folder.mp4").string()},
        {"a network address", "http://127.0.0.1:9/clip.mp4"},
        {"no address", ""},
    };
    for (const auto& c : cases) {
        ends = 0;
        errors.clear();
        VideoPlayer& player = Player(c.url);
        player.Play();
        Frames(3);
        EXPECT_EQ(ends, 1) << c.name;
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(player.LastError(), errors[0]) << c.name;
        EXPECT_FALSE(player.IsPlaying()) << c.name;
        EXPECT_FALSE(player.IsPrepared()) << c.name;
        EXPECT_TRUE(LogHas(engine::LogLevel::Error, "VideoPlayer: cannot play '" + c.url + "'"))
            << c.name;
        E().DestroyImmediate(&player.Owner());
    }
    // A "file:" address names a local file.
    ends = 0;
    errors.clear();
    VideoPlayer& player = Player("file://" + good.string());
    Frames(1);
    EXPECT_TRUE(player.IsPrepared());
    EXPECT_TRUE(errors.empty());
}

TEST_F(VideoPlayerTest, StoppingOrDestroyingWhileTheDecoderWorksEndsItCleanly) {
    const auto file = Clip("long.mp4", 40, 30, 64, 64);
    VideoPlayer& player = Player(file, true);
    Frames(2);
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    player.Play();
    Frames(1);
    EXPECT_EQ(player.Frame(), 0);
    // Hidden with its object, it stops; shown again, it starts over.
    Frames(3);
    EXPECT_GT(player.Frame(), 0);
    player.Owner().SetActive(false);
    EXPECT_FALSE(player.IsPlaying());
    player.Owner().SetActive(true);
    Frames(1);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.Frame(), 0);
    E().Destroy(&player.Owner());
    Frames(1);
    // A new URL while playing restarts with it.
    VideoPlayer& other = Player(file);
    Frames(3);
    other.SetUrl(Clip("short.mp4", 2).string());
    EXPECT_TRUE(other.IsPlaying());
    Frames(1);
    EXPECT_EQ(other.Frame(), 0);
    EXPECT_EQ(ends, 0);
}

}  // namespace
