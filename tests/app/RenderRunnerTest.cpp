// The zoofold executable's drawing: window mode without a display, headless screenshots asked
// for by a script, recording at an interval, the frame size option, and the shipped scripts that
// take the README's pictures.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/EngineFixture.h"
#include "tests/support/RunZoofold.h"

namespace {

using Result = testing_support::RunResult;
using testing_support::RunZoofoldWith;

Result RunWith(const std::string& environment, const std::string& args) {
    return RunZoofoldWith(environment, args);
}

// Width and height from a PNG's header, or {0, 0} when the file is not a PNG.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 24> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return {0, 0};
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(signature, signature + 8, head.begin())) return {0, 0};
    auto be32 = [&](int at) {
        return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) |
               (std::uint32_t{head[at + 2]} << 8) | std::uint32_t{head[at + 3]};
    };
    return {be32(16), be32(20)};
}

class RenderRunnerTest : public ::testing::Test {
  protected:
    testing_support::TempDir dir{"zoofold-render-runner"};
    std::string DataArg() const { return "--data-dir '" + dir.Path().string() + "/data'"; }
    std::string WriteScript(const std::string& text) {
        const auto path = dir.Path() / "run.script";
        std::ofstream(path) << text;
        return path.string();
    }
};

TEST_F(RenderRunnerTest, AWindowWithoutADisplayFailsWithAHintToRunHeadless) {
    const auto r =
        RunWith("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "--frames 5 " + DataArg());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("cannot open a window"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--headless"), std::string::npos) << r.out;
}

TEST_F(RenderRunnerTest, AHeadlessScriptWritesItsScreenshotsAtTheFrameSize) {
    struct Case {
        const char* size;  // empty: the default
        std::uint32_t width, height;
    };
    for (const Case& c : {Case{"", 540, 960}, Case{"1080x1920", 1080, 1920}}) {
        SCOPED_TRACE(c.size);
        const auto shot = dir.Path() / ("boot-" + std::to_string(c.width) + ".png");
        const auto script = WriteScript("frames 2\nscreenshot " + shot.string() + "\n");
        const std::string size = *c.size ? std::string("--size ") + c.size + " " : "";
        const auto r = RunWith("", "--headless " + size + "--script '" + script + "' " + DataArg());
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(PngSize(shot), std::make_pair(c.width, c.height));
    }
}

TEST_F(RenderRunnerTest, ScreenshotEveryRecordsNumberedPicturesOfTheVirtualClock) {
    const auto out = dir.Path() / "recording";
    // 101 frames at the game's 100 per second: shots at 0, 0.25, 0.5, 0.75 and 1 second.
    const auto r = RunWith(
        "", "--headless --frames 101 --screenshot-every 0.25 '" + out.string() + "' " + DataArg());
    ASSERT_EQ(r.status, 0) << r.out;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        ++count;
        EXPECT_EQ(PngSize(entry.path()), std::make_pair(540u, 960u)) << entry.path();
    }
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(std::filesystem::exists(out / "shot-00005.png"));
}

TEST_F(RenderRunnerTest, BadSizesAndIntervalsAreRefused) {
    for (const char* args : {"--size 540", "--size 0x960", "--size 540x960x2",
                             "--screenshot-every 0 out", "--screenshot-every soon out"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(
            RunWith("", std::string("--headless --frames 1 ") + args + " " + DataArg()).status, 2);
    }
    // Past 8192 a side is refused before anything is drawn (such a picture would take minutes
    // and gigabytes); 8192 itself is allowed.
    const std::string shots = "--screenshot-every 1 '" + (dir.Path() / "big").string() + "' ";
    for (const char* size : {"20000x20000", "8193x100", "100x8193"}) {
        SCOPED_TRACE(size);
        const auto run = RunWith(
            "", "--headless --frames 1 --size " + std::string(size) + " " + shots + DataArg());
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_NE(run.out.find("too large"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("8192"), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "big" / "shot-00001.png"));
    }
    EXPECT_EQ(RunWith("", "--headless --frames 1 --size 8192x16 " + DataArg()).status, 0);
}

// The shipped picture scripts from a fresh data directory, run where their docs/ paths land in a
// scratch directory: every picture is written, and the ads they show are the ones the vendor
// record holds (the rewarded video's picture is taken while it plays, of a level-up reward).
TEST_F(RenderRunnerTest, TheShippedPictureScriptsPlayThroughAndWriteEveryPicture) {
    struct Case {
        const char* script;
        std::vector<const char*> pictures;
        std::vector<const char*> adShows;  // the ad network's show calls, in order
    };
    const Case cases[] = {
        {"screenshots.script",
         {"consent", "onboarding", "merge-menu", "merge-sequence", "reveal"},
         {}},
        {"ad-screenshots.script",
         {"interstitial", "banner", "rewarded"},
         {"showInterstitial\t{\"placement\":\"scene_load\"}",
          "showRewardedVideo\t{\"placement\":\"level_up_unlock\"}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto work = dir.Path() / c.script;
        std::filesystem::create_directories(work / "docs");
        const std::string data = " --data-dir '" + (work / "data").string() + "'";
        const auto r = RunWith("cd '" + work.string() + "' &&",
                               "--headless --script '" + std::string(ZOOFOLD_SOURCE_DIR) +
                                   "/tools/scripts/" + c.script + "'" + data);
        ASSERT_EQ(r.status, 0) << r.out;
        for (const char* picture : c.pictures)
            EXPECT_EQ(PngSize(work / "docs" / (std::string(picture) + ".png")),
                      std::make_pair(540u, 960u))
                << picture;
        std::vector<std::string> shows;
        std::istringstream events(RunWith("", "events --vendor ironsource" + data).out);
        for (std::string line; std::getline(events, line);)
            for (const char* show : {"\tshowInterstitial\t", "\tshowRewardedVideo\t"})
                if (line.find(show) != std::string::npos)
                    shows.push_back(line.substr(line.find(show) + 1));
        EXPECT_EQ(shows, std::vector<std::string>(c.adShows.begin(), c.adShows.end()));
    }
}

}  // namespace
