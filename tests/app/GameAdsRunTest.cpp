// The game's ad rules through the zoofold runner, on the stand-in ad network and remote
// configuration, driven by the shipped scripts: a level-up reward claimed with a video watched
// to its end, closed early or not filled; review mode and remote "INTERSTITIALS_ACTIVE" keep
// every interstitial (and in review mode every ad) away, while the shipped settings show one
// after a minute of play.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/PreferenceStore.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunZoofold.h"

namespace {

using testing_support::RunZoofoldWith;

// Counts lines, not occurrences: a line holding the fragment twice adds one. An expected 1u
// therefore means exactly one record or log line.
std::size_t Count(const std::string& out, const std::string& fragment) {
    std::size_t n = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find(fragment) != std::string::npos) ++n;
    return n;
}

// Each helper that runs zoofold starts its own process, and the data directory is all that the
// runs share. The order matters: Fresh, then seeding, then Play, and only then Prefs and Events,
// which read back what Play left there.
class GameAdsRunTest : public ::testing::Test {
  protected:
    testing_support::TempDir dir{"zoofold-game-ads"};

    [[nodiscard]] std::string Data() const { return " --data-dir '" + dir.Path().string() + "'"; }
    // Called at the start of each case, because the cases of one test share `dir`; without it,
    // stored progress and vendor records would carry over and upset the exact counts.
    void Fresh() {
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
    }
    // Two levels done, one point short of the third, whose reward (Penguin) needs a video.
    void OnePointBeforeAVideoReward() {
        // The store is local, so it is gone before Play starts the runner on the same directory.
        engine::PreferenceStore store(dir.Path());
        store.SetString("DATABASED_VARIABLE.ProgressLevel", "2");
        store.SetString("DATABASED_VARIABLE.ProgressPoints", "4");
        store.SetString("DATABASED_VARIABLE.Tiger.Unlocked", "True");
        store.SetString("DATABASED_VARIABLE.Owl.Unlocked", "True");
    }
    // The file lies beside the data directory, so Fresh does not remove it; each call overwrites
    // the last. The temporary stream closes at the end of its statement, so the JSON is complete
    // before the path is used.
    std::string Sandbox(const std::string& json) {
        const auto file = dir.Path().parent_path() / (dir.Path().filename().string() + ".json");
        std::ofstream(file) << json;
        return " --sandbox '" + file.string() + "'";
    }
    testing_support::RunResult Play(const std::string& script, const std::string& sandbox) {
        return RunZoofoldWith("", "--headless --script '" + std::string(ZOOFOLD_SOURCE_DIR) +
                                      "/tools/scripts/" + script + "'" + Data() + Sandbox(sandbox));
    }
    std::string Events(const std::string& vendor) {
        return RunZoofoldWith("", "events --vendor " + vendor + Data()).out;
    }
    std::string Prefs() { return RunZoofoldWith("", "prefs" + Data()).out; }
};

TEST_F(GameAdsRunTest, LevelUpRewardClaimedWithAVideo) {
    struct Case {
        const char* script;
        std::string sandbox;
        // Whether the video starts, not whether it pays out: closing early has shown true and
        // still leaves the reward locked.
        bool shown;
        bool videoLocked;  // the reward afterwards
    };
    const Case cases[] = {
        {"level-up-claim-watch.script", "{}", true, false},
        {"level-up-claim-close-early.script", "{}", true, true},
        {"level-up-claim-no-fill.script", R"({"adNetwork": {"rewarded": {"fillRate": 0}},
             "servers": {"connectivityProbe": "https://127.0.0.1:1/"}})",
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Fresh();
        OnePointBeforeAVideoReward();
        const auto run = Play(c.script, c.sandbox);
        // A failed run ends the whole test, since the checks below read what that run stored.
        ASSERT_EQ(run.status, 0) << run.out;
        const std::string prefs = Prefs();
        // The level goes from 2 to 3 and Penguin is unlocked in all three cases; only the LockedRV
        // value tells a watched video from the others.
        EXPECT_EQ(Count(prefs, "DATABASED_VARIABLE.ProgressLevel\ttext\t3"), 1u) << prefs;
        EXPECT_EQ(Count(prefs, "DATABASED_VARIABLE.Penguin.Unlocked\ttext\tTrue"), 1u) << prefs;
        // A reward without its video lock never stores one.
        EXPECT_EQ(Count(prefs, "DATABASED_VARIABLE.Penguin.LockedRV\ttext\tTrue"),
                  c.videoLocked ? 1u : 0u)
            << prefs;
        const std::string network = Events("ironsource");
        EXPECT_EQ(Count(network, "showRewardedVideo\t{\"placement\":\"level_up_unlock\"}"),
                  c.shown ? 1u : 0u)
            << network;
        // Follows the lock, not `shown`: 1 for the watched video, 0 when closed early or not
        // filled.
        EXPECT_EQ(Count(network, "onRewardedVideoAdRewarded"), c.videoLocked ? 0u : 1u);
        EXPECT_EQ(Count(run.out, "ads: no rewarded video ready for \"level_up_unlock\""),
                  c.shown ? 0u : 1u)
            << run.out;
        const std::string analytics = Events("firebase-analytics");
        EXPECT_EQ(Count(analytics, "{\"name\":\"level_up\",\"parameters\":{\"level\":\"3\"}}"), 1u)
            << analytics;
        EXPECT_EQ(Count(analytics,
                        "{\"name\":\"animal_unlocked\",\"parameters\":{\"animal\":"
                        "\"penguin\"}}"),
                  1u)
            << analytics;
    }
}

TEST_F(GameAdsRunTest, ReviewModeAndTheRemoteInterstitialSwitchKeepAdsAway) {
    struct Case {
        const char* what;
        const char* script;
        std::string sandbox;
        std::size_t interstitials;
        std::size_t banners;  // displays: the banner steps aside for an interstitial and comes back
    };
    // Banner displays follow from the interstitials: one interstitial gives 1 + 1 = 2, none gives
    // 1, and review mode gives 0.
    const Case cases[] = {
        {"shipped settings", "interstitial-shown.script", "{}", 1, 2},
        {"INTERSTITIALS_ACTIVE false", "interstitials-off.script",
         R"({"remoteConfig": {"values": {"INTERSTITIALS_ACTIVE": "false"}}})", 0, 1},
        {"review mode", "review-mode.script",
         R"({"remoteConfig": {"values": {"REVIEW_MODE": "0.1.0"}}})", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        // Selects both the extra seeding before the run and the extra checks after it.
        const bool review = std::string(c.script) == "review-mode.script";
        if (review) {
            OnePointBeforeAVideoReward();
            engine::PreferenceStore store(dir.Path());
            // Frog starts locked, so finding the same lock after the run shows that nothing
            // released it.
            store.SetString("DATABASED_VARIABLE.Frog.LockedRV", "True");
            // Past the new-player guide, which would hold every button but its own.
            store.SetString("DATABASED_VARIABLE.StageIndex", "2");
        }
        const auto run = Play(c.script, c.sandbox);
        ASSERT_EQ(run.status, 0) << run.out;
        // The game must have asked at least twice in every case, so a count of 0 shows below means
        // the requests were held back, not that none were made.
        EXPECT_GE(Count(run.out, "ads: interstitial \"scene_load\" requested"), 2u) << run.out;
        const std::string network = Events("ironsource");
        EXPECT_EQ(Count(network, "showInterstitial\t{\"placement\":\"scene_load\"}"),
                  c.interstitials)
            << network;
        // The tabs on both sides match the whole call name, not a longer one containing it.
        EXPECT_EQ(Count(network, "\tdisplayBanner\t"), c.banners) << network;
        if (!review) continue;
        EXPECT_EQ(Count(run.out, "Review mode: 0.1.0"), 1u) << run.out;
        EXPECT_EQ(Count(network, "showRewardedVideo"), 0u) << network;
        EXPECT_EQ(Count(run.out, "ads: no rewarded video ready for \"menu_unlock\""), 1u);
        const std::string prefs = Prefs();
        // This lock was not seeded: it comes from the level-up during the run, and it stays
        // because no video was shown.
        EXPECT_EQ(Count(prefs, "DATABASED_VARIABLE.Penguin.LockedRV\ttext\tTrue"), 1u) << prefs;
        EXPECT_EQ(Count(prefs, "DATABASED_VARIABLE.Frog.LockedRV\ttext\tTrue"), 1u) << prefs;
    }
}

}  // namespace
