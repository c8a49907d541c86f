// House ads through the zoofold runner against the development server in-process: the queue
// request member by member as the real consent and advertising-identifier services send it,
// granted and denied (the device's limit-ad-tracking choice); the creatives fetched once each
// however many creations share them; a banner shown, clicked through its tracking redirect and
// counted once per display, an interstitial the same way; display events withheld while Analytics
// is denied; and server faults (down, 5xx, reset, malformed) logged and retried without stopping
// the game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/storage/PreferenceStore.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunZoofold.h"
#include "tools/zelka-dev/ZelkaDevServer.h"

namespace house_ads_run_test {

using nlohmann::json;

constexpr const char* DeviceId = "38400000-8cf0-11bd-b23e-10b96e40000d";

// The runs wait for the network before each frame (--settle-network), so game time is only what
// the game's own timers need: 15 s hold the queue's three attempts, 3 s apart.
constexpr long RunFrames = 900;

// The catalogue's creatives, made once for the suite by the server's own script.
const std::filesystem::path& Creatives() {
    static const testing_support::TempDir dir{"zoofold-house-ads-creatives"};
    static const bool made = [] {
        const std::string command = "'" + std::string(ZELKA_DEV_SCRIPT) + "' '" +
                                    (dir.Path() / "creatives").string() + "' '" + ZELKA_DEV_BINARY +
                                    "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }();
    EXPECT_TRUE(made) << "make-creatives.sh failed";
    return dir.Path();
}

// The server's catalogue cut down to these apps, each promoted in these units, written into
// `dir`.
std::filesystem::path CatalogueOf(const std::filesystem::path& dir,
                                  const std::map<std::string, json>& unitsByApp) {
    json catalogue = json::parse(std::ifstream(zelka_dev::ZelkaDevServer::DefaultCatalogue()));
    json apps = json::array();
    for (json app : catalogue["apps"]) {
        const auto units = unitsByApp.find(app["app_id"].get<std::string>());
        if (units == unitsByApp.end()) continue;
        app["units"] = units->second;
        apps.push_back(app);
    }
    catalogue["apps"] = apps;
    const auto file = dir / "catalogue.json";
    std::ofstream(file) << catalogue.dump();
    return file;
}

class HouseAdsRunTest : public ::testing::Test {
  protected:
    // A new server and an empty data directory, for one case.
    void Fresh(const zelka_dev::ZelkaDevOptions& options) {
        dev = std::make_unique<zelka_dev::ZelkaDevServer>();
        dev->Start(options);
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
    }

    // Stores consent answers before the run, as an earlier run would have (1 granted, 2 denied).
    void Consent(std::map<std::string, int> answers) {
        engine::PreferenceStore store(dir.Path());
        for (const auto& [type, status] : answers) store.SetInt("consent_status_" + type, status);
    }
    // The data directory and a sandbox pointing at `dev`, with these remote values.
    std::string DataAndSandbox(const json& remoteValues = json::object()) {
        const auto sandbox = dir.Path() / "sandbox.json";
        std::ofstream(sandbox) << json{{"device",
                                        {{"language", "fr"},
                                         {"region", "CA"},
                                         {"advertisingId", DeviceId},
                                         {"limitAdTracking", limitAdTracking}}},
                                       {"remoteConfig", {{"values", remoteValues}}},
                                       {"servers", {{"crossPromo", dev->Url("/")}}}}
                                      .dump();
        return "--data-dir '" + dir.Path().string() + "' --sandbox '" + sandbox.string() + "'";
    }
    // Runs the game on the HouseAds screen against `dev`, with `script` when not empty.
    testing_support::RunResult Play(const std::string& script, long frames = 0) {
        std::string args = "--headless --settle-network --screen HouseAds " + DataAndSandbox();
        if (!script.empty()) {
            std::ofstream(dir.Path() / "run.script") << script;
            args += " --script '" + (dir.Path() / "run.script").string() + "'";
        }
        if (frames > 0) args += " --frames " + std::to_string(frames);
        return testing_support::RunZoofold(args);
    }
    // Runs the shipped play script `name` on "Main" against `dev`.
    testing_support::RunResult PlayShipped(const std::string& name, const json& remoteValues) {
        return testing_support::RunZoofold("--headless --settle-network --script '" +
                                           std::string(ZOOFOLD_SOURCE_DIR) + "/tools/scripts/" +
                                           name + "' " + DataAndSandbox(remoteValues));
    }
    [[nodiscard]] std::string Events() const {
        return testing_support::RunZoofold("events --data-dir '" + dir.Path().string() + "'").out;
    }
    [[nodiscard]] std::vector<json> Recorded(std::string_view kind) const {
        std::vector<json> out;
        for (const json& line : dev->Record())
            if (line.value("kind", "") == kind) out.push_back(line);
        return out;
    }
    [[nodiscard]] static std::size_t Count(const std::string& out, std::string_view fragment) {
        std::size_t n = 0;
        for (auto at = out.find(fragment); at != std::string::npos;
             at = out.find(fragment, at + fragment.size()))
            ++n;
        return n;
    }

    testing_support::TempDir dir{"zoofold-house-ads"};
    std::unique_ptr<zelka_dev::ZelkaDevServer> dev;
    bool limitAdTracking = false;
};

TEST_F(HouseAdsRunTest, TheQueueRequestCarriesTheDeviceAndTheIdentifierOnlyWhenGranted) {
    struct Case {
        const char* name;
        bool limitAdTracking;  // the device's choice: the identifier consent
        const char* idfa;
    };
    const Case cases[] = {
        {"identifier granted", false, DeviceId},
        {"identifier denied", true, "00000000-0000-0000-0000-000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh({});
        limitAdTracking = c.limitAdTracking;
        const auto run = Play("", RunFrames);
        ASSERT_EQ(run.status, 0) << run.out;
        const auto queue = Recorded("queue");
        ASSERT_EQ(queue.size(), 1u) << run.out;
        // Every member, and no other: "idfv" present as null.
        EXPECT_EQ(queue[0]["body"],
                  json({{"idfa", c.idfa},
                        {"idfv", nullptr},
                        {"app_id", "com.brindle.zoofold"},
                        {"device_region", "CA"},
                        {"device_language", "fr"},
                        {"ad_units", {"banner", "video", "interstitial", "rewarded"}}}));
    }
}

TEST_F(HouseAdsRunTest, HouseAdsAreShownClickedThroughTheirRedirectAndCountedOncePerDisplay) {
    // Marble Bay is the banner, the interstitial and the rewarded ad (one video and one host page
    // for the last two) and has no impression addresses, so its display is a server event; Tile
    // Castle is the embedded square, counted at its impression address.
    const testing_support::TempDir work{"zoofold-house-ads-catalogue"};
    const auto catalogue = CatalogueOf(
        work.Path(), {{"com.brindle.tilecastle", {"video"}},
                      {"com.brindle.marblebay", {"banner", "interstitial", "rewarded"}}});

    for (const bool analytics : {true, false}) {
        SCOPED_TRACE(analytics ? "analytics granted" : "analytics denied");
        Fresh({.catalogue = catalogue, .creatives = Creatives() / "creatives"});
        Consent({{"PrivacyPolicy", 1}, {"Analytics", analytics ? 1 : 2}});
        const auto run = Play(
            "wait 2\n"
            "expect-text HouseAdsStatus Ready: square banner interstitial rewarded\n"
            "tap ShowBannerButton\nwait 1\n"
            "expect-active HouseAdBanner\n"
            "expect-text HouseAdsLast Banner shown: Marble Bay\n"
            "tap HouseAdBannerClickArea\nwait 1\n"
            "expect-text HouseAdsLast Banner clicked: Marble Bay\n"
            "tap HideBannerButton\nwait 1\n"
            "tap ShowInterstitialButton\nwait 1\n"
            "expect-active HouseAdInterstitial\n"
            "expect-text HouseAdsLast Interstitial shown: Marble Bay\n"
            "tap HouseAdClickArea\nwait 1\n"
            "expect-text HouseAdsLast Interstitial clicked: Marble Bay\n"
            "tap HouseAdCloseButton\nwait 1\n"
            "expect-text HouseAdsLast Interstitial hidden\n"
            "wait 2\nquit\n");
        ASSERT_EQ(run.status, 0) << run.out;

        // Every creative once, also those two creations share.
        std::map<std::string, int> fetched;
        for (const json& line : Recorded("creative")) {
            EXPECT_EQ(line["status"], 200) << line;
            ++fetched[line["path"].get<std::string>()];
        }
        for (const auto& [path, times] : fetched) EXPECT_EQ(times, 1) << path;
        for (const char* shared : {"/creatives/fullscreen.html",
                                   "/creatives/marble-bay-portrait.mp4", "/creatives/banner.html"})
            EXPECT_EQ(fetched.count(shared), 1u) << shared;

        // One click a unit, each answered by its redirect to the store.
        std::vector<std::string> clicked;
        for (const json& line : Recorded("click")) {
            EXPECT_EQ(line["status"], 302) << line;
            clicked.push_back(line["path"]);
        }
        EXPECT_EQ(clicked, (std::vector<std::string>{"/click/banner/com.brindle.marblebay",
                                                     "/click/interstitial/com.brindle.marblebay"}));

        // The square's displays at their impression address, whatever Analytics says; the
        // banner's and the interstitial's one display each as one display event, withheld while
        // Analytics is denied.
        const auto impressions = Recorded("impression");
        EXPECT_FALSE(impressions.empty());
        for (const json& line : impressions)
            EXPECT_EQ(line["path"], "/impression/video/com.brindle.tilecastle");
        std::vector<std::string> displayed;
        for (const json& line : Recorded("event")) {
            const json& body = line["body"];
            EXPECT_EQ(body["event_type"], "display");
            EXPECT_EQ(body["promoted_app_id"], "com.brindle.marblebay");
            EXPECT_EQ(body["tracking_idfa"], DeviceId);
            displayed.push_back(body["placement_name"]);
        }
        const std::vector<std::string> expected =
            analytics ? std::vector<std::string>{"banner", "interstitial"}
                      : std::vector<std::string>{};
        EXPECT_EQ(displayed, expected);
    }
}

TEST_F(HouseAdsRunTest, ServerFaultsAreLoggedAndRetriedWhileTheGameRunsOn) {
    struct Case {
        const char* name;
        zelka_dev::ZelkaDevOptions options;
        bool down;
        std::size_t requests;   // queue requests the server saw
        std::size_t warnings;   // "Could not fetch data from server" lines
        const char* finalLine;  // the error that ends the exchange
    };
    const Case cases[] = {
        {"server down",
         {},
         true,
         0,
         3,
         "[zelka] Could not fetch queue data after 3 failed attempts."},
        {"503 three times",
         {.failFirst = {{"api/queue", 5}}},
         false,
         3,
         3,
         "[zelka] Could not fetch queue data after 3 failed attempts."},
        {"reset",
         {.resets = {"api/queue"}},
         false,
         3,
         3,
         "[zelka] Could not fetch queue data after 3 failed attempts."},
        {"503 once, then served", {.failFirst = {{"api/queue", 1}}}, false, 2, 1, nullptr},
        {"malformed answer",
         {.malformed = {"api/queue"}},
         false,
         1,
         0,
         "[zelka] Exception during communication with server."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(c.options);
        if (c.down) dev->Stop();  // its port now refuses connections
        const auto run = Play("", RunFrames);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(Recorded("queue").size(), c.requests) << run.out;
        EXPECT_EQ(Count(run.out, "[zelka] Could not fetch data from server on attempt"), c.warnings)
            << run.out;
        if (c.finalLine) {
            EXPECT_EQ(Count(run.out, c.finalLine), 1u) << run.out;
            EXPECT_TRUE(Recorded("creative").empty()) << "no waterfalls, nothing fetched";
        } else {
            EXPECT_EQ(Count(run.out, "[error] [zelka]"), 0u) << run.out;
            EXPECT_FALSE(Recorded("creative").empty()) << "the waterfalls arrived";
        }
    }
}

TEST_F(HouseAdsRunTest, HouseInterstitialsAreMixedInAtTheRemoteInterval) {
    // Marble Bay's interstitial has no impression address: each display is one "api/event" post.
    const testing_support::TempDir work{"zoofold-house-ads-catalogue"};
    Fresh({.catalogue = CatalogueOf(work.Path(), {{"com.brindle.marblebay", {"interstitial"}}}),
           .creatives = Creatives() / "creatives"});
    // Every second interstitial a house one; the game's gate open at every screen switch after
    // the first minute.
    const auto run =
        PlayShipped("house-interstitial-mix.script",
                    {{"ZelkaInterstitialInterval", "2"}, {"INTERSTITIAL_AD_TIME_INTERVAL", "0"}});
    ASSERT_EQ(run.status, 0) << run.out;

    // The vendor record in the order received: the ad network's show, then the web view's.
    std::string shown;
    std::istringstream lines(Events());
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\tironsource\tshowInterstitial\t{\"placement\":\"scene_load\"}") !=
            std::string::npos)
            shown += 'M';
        if (line.find("\tcrosspromotion-webview\tShowInterstitial\t") != std::string::npos)
            shown += 'H';
    }
    EXPECT_EQ(shown, "MHMH");

    std::vector<std::string> displayed;
    for (const json& line : Recorded("event")) {
        EXPECT_EQ(line["body"]["event_type"], "display") << line;
        EXPECT_EQ(line["body"]["promoted_app_id"], "com.brindle.marblebay") << line;
        displayed.push_back(line["body"]["placement_name"]);
    }
    EXPECT_EQ(displayed, (std::vector<std::string>{"interstitial", "interstitial"}));
}

}  // namespace house_ads_run_test
