// The SDK through the zoofold runner on the stand-in ad network and attribution, driven by the
// shipped scripts: a rewarded video watched to its end unlocks a video-locked animal, one closed
// early grants nothing, no fill is answered at once and the game goes on; the interstitial after
// a minute of play shows over a merge and reports its revenue; --log-startup prints
// the start-up in its order (the services' starts included), and a second run skips the
// first-session deep-link wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/PreferenceStore.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunZoofold.h"

namespace {

using testing_support::RunZoofoldWith;

std::vector<std::string> MatchingLines(const std::string& out, const std::string& fragment) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find(fragment) != std::string::npos) lines.push_back(line);
    return lines;
}

// The lines of a --log-startup print without their times, the SDK's steps or the other entries
// ("[service] NAME: ...", "[framework] NAME: ...", "[runner] NAME: ...").
std::vector<std::string> StartupLines(const std::string& out, bool sdkSteps) {
    std::vector<std::string> steps;
    std::istringstream in(out);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "Start-up:") {
            inside = true;
            continue;
        }
        const auto mark = line.find(" ms  ");
        if (!inside || mark == std::string::npos || line.find(" s ") > mark) continue;
        const std::string entry = line.substr(mark + 5);
        const bool other = entry.starts_with('[');
        if (other != sdkSteps) steps.push_back(entry);
    }
    return steps;
}
std::vector<std::string> StartupSteps(const std::string& out) {
    return StartupLines(out, true);
}

class AdsRunTest : public ::testing::Test {
  protected:
    testing_support::TempDir dir{"zoofold-ads"};
    [[nodiscard]] std::string Data() const { return " --data-dir '" + dir.Path().string() + "'"; }
    void LockFrogBehindAVideo() {
        engine::PreferenceStore store(dir.Path());
        store.SetString("DATABASED_VARIABLE.Frog.LockedRV", "True");
        // A player past the new-player guide, which would hold every button but its own.
        store.SetString("DATABASED_VARIABLE.StageIndex", "2");
    }
    std::string Sandbox(const std::string& json) {
        const auto file = dir.Path().parent_path() / (dir.Path().filename().string() + ".json");
        std::ofstream(file) << json;
        return " --sandbox '" + file.string() + "'";
    }
    testing_support::RunResult Play(const std::string& script, const std::string& extra = "") {
        return RunZoofoldWith("", "--headless --script '" + std::string(ZOOFOLD_SOURCE_DIR) +
                                      "/tools/scripts/" + script + "'" + Data() + extra);
    }
    std::string Events(const std::string& vendor) {
        return RunZoofoldWith("", "events --vendor " + vendor + Data()).out;
    }
    std::string Prefs() { return RunZoofoldWith("", "prefs" + Data()).out; }
};

TEST_F(AdsRunTest, RewardedOfferGrantsOnlyAVideoWatchedToItsEnd) {
    struct Case {
        const char* script;
        std::string sandbox;  // JSON
        bool rewarded;
        bool shown;
    };
    // The banner is up when the scripts tap Frog's button, in the collection's bottom row: the
    // list ends above the strip, so the tap reaches the button.
    const Case cases[] = {
        {"rewarded-watch.script", "{}", true, true},
        {"rewarded-close-early.script", "{}", false, true},
        {"rewarded-no-fill.script", R"({"adNetwork": {"rewarded": {"fillRate": 0}},
             "servers": {"connectivityProbe": "https://127.0.0.1:1/"}})",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        LockFrogBehindAVideo();
        auto run = Play(c.script, Sandbox(c.sandbox));
        ASSERT_EQ(run.status, 0) << run.out;

        const std::string prefs = Prefs();
        EXPECT_EQ(MatchingLines(prefs, std::string("DATABASED_VARIABLE.Frog.LockedRV\ttext\t") +
                                           (c.rewarded ? "False" : "True"))
                      .size(),
                  1u)
            << prefs;
        const std::string network = Events("ironsource");
        EXPECT_EQ(
            MatchingLines(network, "showRewardedVideo\t{\"placement\":\"menu_unlock\"}").size(),
            c.shown ? 1u : 0u)
            << network;
        const auto banner = network.find("\tdisplayBanner\t");
        ASSERT_NE(banner, std::string::npos) << network;
        if (c.shown) {
            EXPECT_LT(banner, network.find("\tshowRewardedVideo\t")) << network;
        }
        EXPECT_EQ(MatchingLines(network, "onRewardedVideoAdRewarded").size(), c.rewarded ? 1u : 0u);
        EXPECT_EQ(MatchingLines(Events("firebase-analytics"), "\"name\":\"animal_rv\"").size(),
                  c.rewarded ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(MatchingLines(prefs, "ravelin_showed_video\tint\t1").size(), 1u) << prefs;
            EXPECT_EQ(MatchingLines(prefs, "ravelin_canceled_video\tint\t1").size(),
                      c.rewarded ? 0u : 1u)
                << prefs;
        } else {
            EXPECT_EQ(
                MatchingLines(run.out, "ads: no rewarded video ready for \"menu_unlock\"").size(),
                1u)
                << run.out;
            // The no-fill report waits for a connectivity probe; offline, it reports nothing.
            EXPECT_EQ(MatchingLines(run.out, "No internet connection").size(), 1u) << run.out;
        }
    }
}

TEST_F(AdsRunTest, SceneLoadInterstitialAfterAMinuteShowsOverTheGameAndReportsItsRevenue) {
    auto run = Play("interstitial-scene-load.script");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string network = Events("ironsource");
    EXPECT_EQ(MatchingLines(network, "showInterstitial\t{\"placement\":\"scene_load\"}").size(), 1u)
        << network;
    EXPECT_EQ(MatchingLines(network, "onInterstitialAdClosed").size(), 1u);
    EXPECT_EQ(MatchingLines(Events("firebase-analytics"),
                            "{\"name\":\"ad\",\"parameters\":{\"ad_location\":\"scene_load\",\"ad_"
                            "type\":\"interstitial\"}}")
                  .size(),
              1u);
    // The banner (shown by the game since the ads started) reports its own impression too.
    const std::string attribution = Events("appsflyer");
    const auto revenue = MatchingLines(attribution, "\"ad_format\":\"interstitial\"");
    ASSERT_EQ(revenue.size(), 1u) << attribution;
    EXPECT_NE(revenue[0].find("logAdRevenue"), std::string::npos);
    EXPECT_NE(revenue[0].find("\"mediationNetwork\":\"IronSource\""), std::string::npos);
}

TEST_F(AdsRunTest, LogStartupPrintsTheOrderAndASecondRunSkipsTheDeepLinkWait) {
    const std::string script = (dir.Path().parent_path() / "accept-and-wait.script").string();
    std::ofstream(script) << "wait 0.5\ntap AcceptButton\nwait 9\nquit\n";
    auto first = RunZoofoldWith("", "--headless --log-startup --script '" + script + "'" + Data());
    ASSERT_EQ(first.status, 0) << first.out;
    const std::vector<std::string> expected = {
        "SDK started",
        "framework up",
        "consent asked: waiting for the Analytics answer",
        "consent answered: AdvertisingIdentifier Granted",
        "remote fetch",
        "consent answered: PrivacyPolicy Granted",
        "consent answered: Analytics Granted",
        "attribution started",
        "consent answered: Profiling Granted",
        "consent answered: Over16YearsOld Granted",
        "first-session deep-link wait",
        "conversion data received",
        "first-session deep-link wait over",
        "ad network started",
        "InitializationComplete",
        "ad network ready",
    };
    EXPECT_EQ(StartupSteps(first.out), expected) << first.out;
    // Between "SDK started" and "framework up", the registry's start and each service's, in
    // start-up order, each with its result.
    const std::vector<std::string> others = StartupLines(first.out, false);
    ASSERT_FALSE(others.empty()) << first.out;
    EXPECT_TRUE(others.front().starts_with("[runner] device: ")) << others.front();
    EXPECT_EQ(std::count_if(others.begin(), others.end(),
                            [](const std::string& line) {
                                return line.starts_with("[framework] configuration: ");
                            }),
              1);
    std::vector<std::string> services;
    for (const std::string& line : others) {
        EXPECT_NE(line.find(" to its result"), std::string::npos) << line;
        if (line.starts_with("[service] "))
            services.push_back(line.substr(10, line.find(':') - 10));
    }
    for (const char* service : {"ConsentService", "FacebookService", "CrossPromoService"})
        EXPECT_NE(std::find(services.begin(), services.end(), service), services.end()) << service;
    const auto at = [&](const std::string& name) {
        return std::find(services.begin(), services.end(), name) - services.begin();
    };
    EXPECT_LT(at("ConsentService"), at("CrossPromoService"));
    // The engine log has the same steps as they happen.
    EXPECT_EQ(MatchingLines(first.out, "Ravelin :: startup :: ").size(), expected.size());
    const std::string attribution = Events("appsflyer");
    EXPECT_EQ(MatchingLines(attribution, "startSDK").size(), 1u) << attribution;

    // The consent is stored and the first session is over: the ads start with the conversion
    // data, a second after attribution.
    auto second = RunZoofoldWith("", "--headless --log-startup --seconds 3" + Data());
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(
        StartupSteps(second.out),
        (std::vector<std::string>{"SDK started", "framework up", "attribution started",
                                  "ads wait for remote configuration",
                                  "consent answered: AdvertisingIdentifier Granted", "remote fetch",
                                  "remote configuration loaded", "ads wait for conversion data",
                                  "conversion data received", "ad network started",
                                  "InitializationComplete", "ad network ready"}))
        << second.out;
}

}  // namespace
