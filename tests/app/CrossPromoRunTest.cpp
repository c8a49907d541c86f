// The house ads' server address in a game run: the sandbox's "servers.crossPromo" patched over the
// "CrossPromo.Zelka" node (the shipped address kept without one), and the runner asking an
// in-process development server for the queue and fetching the banner host page from it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/zoofold/ServerAddresses.h"
#include "crosspromo/zelka/ZelkaConfigNode.h"
#include "framework/config/Config.h"
#include "framework/config/ConfigTools.h"
#include "framework/config/PropertyTree.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunZoofold.h"
#include "tools/zelka-dev/ZelkaDevServer.h"

namespace crosspromo_run_test {

using nlohmann::json;
using tessary::ZelkaConfigNode;

class CrossPromoServerPatchTest : public testing_support::EngineFixture {
  protected:
    static std::shared_ptr<ZelkaConfigNode> Node() {
        return tessary::ConfigTools::LoadConfig()->GetDeserializedPropertyTree<ZelkaConfigNode>(
            ZelkaConfigNode::NodeKey);
    }
};

TEST_F(CrossPromoServerPatchTest, TheSandboxAddressBecomesTheServiceUrlAndItsBannerPage) {
    struct Case {
        const char* name;
        std::string url;
        std::string configuredBannerPage;  // empty: the shipped one
        std::string serviceUrl;
        std::string bannerPage;
    };
    const std::string shippedPage(ZelkaConfigNode::DefaultBannerHtmlContainer);
    const Case cases[] = {
        {"no sandbox address", "", "", std::string(ZelkaConfigNode::DevelopmentServiceUrl),
         shippedPage},
        {"local server", "https://127.0.0.1:4321", "", "https://127.0.0.1:4321",
         "https://127.0.0.1:4321/creatives/banner.html"},
        {"plain, with a path", "http://127.0.0.1:80/zelka/", "", "http://127.0.0.1:80/zelka/",
         "http://127.0.0.1:80/creatives/banner.html"},
        {"own banner page kept", "http://127.0.0.1:9", "https://cdn.example/banner.html",
         "http://127.0.0.1:9", "https://cdn.example/banner.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tessary::ConfigTools::ResetConfigCache();
        if (!c.configuredBannerPage.empty())
            tessary::ConfigTools::LoadConfig()->Update(tessary::PropertyTree::Parse(json{
                {"CrossPromo.Zelka", {{"bannerHtmlContainer", c.configuredBannerPage}}}}.dump()));
        // A node read before the patch is refreshed in place.
        const auto before = Node();
        zoofold::ApplyCrossPromoServer(c.url);
        EXPECT_EQ(before->serviceUrl, c.serviceUrl);
        EXPECT_EQ(Node()->serviceUrl, c.serviceUrl);
        EXPECT_EQ(Node()->bannerHtmlContainer, c.bannerPage);
        // The other fields stay as configured.
        EXPECT_TRUE(Node()->queryForBanners);
        EXPECT_EQ(Node()->editorIdfa, ZelkaConfigNode::DefaultEditorIdfa);
    }
}

class CrossPromoRunTest : public ::testing::Test {
  protected:
    void TearDown() override { dev.Stop(); }
    std::string Write(const std::string& name, const json& content) {
        const auto path = dir.Path() / name;
        std::ofstream(path) << content.dump();
        return path.string();
    }
    std::vector<json> Recorded(std::string_view kind) const {
        std::vector<json> out;
        for (const json& line : dev.Record())
            if (line.value("kind", "") == kind) out.push_back(line);
        return out;
    }

    testing_support::TempDir dir{"zoofold-crosspromo"};
    zelka_dev::ZelkaDevServer dev;
};

TEST_F(CrossPromoRunTest, ARunAsksTheSandboxServerForTheQueueOnceAndFetchesItsBannerPage) {
    dev.Start({});
    const std::string sandbox =
        Write("sandbox.json", {{"device", {{"language", "de"}, {"region", "AT"}}},
                               {"servers", {{"crossPromo", dev.Url("/")}}}});
    const auto run = testing_support::RunZoofold(
        "--headless --settle-network --frames 60 --screen HouseAds "
        "--data-dir '" +
        dir.Path().string() + "' --sandbox '" + sandbox + "'");
    ASSERT_EQ(run.status, 0) << run.out;

    const auto queue = Recorded("queue");
    ASSERT_EQ(queue.size(), 1u) << run.out;
    EXPECT_EQ(queue[0]["method"], "POST");
    EXPECT_EQ(queue[0]["path"], "/api/queue");
    EXPECT_EQ(queue[0]["status"], 200);
    const json& body = queue[0]["body"];
    EXPECT_EQ(body["app_id"], "com.brindle.zoofold");
    EXPECT_EQ(body["device_language"], "de");
    EXPECT_EQ(body["device_region"], "AT");
    EXPECT_EQ(body["ad_units"], json::parse(R"(["banner","video","interstitial","rewarded"])"));

    // The banner host page comes from the local server, not from the shipped content server;
    // this server has no creatives, so every fetch is answered 404 and no ad gets ready.
    bool bannerPage = false;
    for (const json& line : Recorded("creative"))
        bannerPage = bannerPage || line["path"] == "/creatives/banner.html";
    EXPECT_TRUE(bannerPage);
    EXPECT_EQ(run.out.find("Could not fetch queue data"), std::string::npos) << run.out;
}

// Headless frames run on the virtual clock far faster than a server answers. With
// --settle-network the runner waits for the network before each frame: a queue answered after
// 300 ms arrives within a run of a few frames and the banner page it leads to is fetched; without
// it the same run is over before the answer.
TEST_F(CrossPromoRunTest, SettleNetworkLetsASlowAnswerArriveWithinAFewFrames) {
    struct Case {
        const char* option;
        bool answered;
    };
    const Case cases[] = {{"--settle-network", true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.option ? c.option : "without the option");
        zelka_dev::ZelkaDevServer slow;
        slow.Start({.latencies = {{"api/queue", 300}}});
        const testing_support::TempDir data{"zoofold-settle"};
        const std::string sandbox =
            Write("settle.json", {{"servers", {{"crossPromo", slow.Url("/")}}}});
        const auto run = testing_support::RunZoofold(
            std::string("--headless ") + c.option + " --frames 30 --screen HouseAds --data-dir '" +
            data.Path().string() + "' --sandbox '" + sandbox + "'");
        ASSERT_EQ(run.status, 0) << run.out;
        std::size_t creatives = 0;
        for (const json& line : slow.Record()) creatives += line.value("kind", "") == "creative";
        if (c.answered) {
            std::vector<json> queue;
            for (const json& line : slow.Record())
                if (line.value("kind", "") == "queue") queue.push_back(line);
            ASSERT_EQ(queue.size(), 1u) << run.out;
            EXPECT_EQ(queue[0]["status"], 200);
            EXPECT_GT(creatives, 0u) << "the answer was handled and its pages asked for";
        } else {
            EXPECT_EQ(creatives, 0u) << "the run ended before the answer";
        }
        slow.Stop();
    }
}

}  // namespace crosspromo_run_test
