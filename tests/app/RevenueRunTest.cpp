// Paid impressions end to end through the zoofold runner: a player sees the "scene_load"
// interstitial and the banner of the stand-in ad network, and every impression the network
// reported with revenue reaches the development server's impression-data endpoint, once, with
// the lifetime revenue stored; a second run delivers what the first left waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/EngineFixture.h"
#include "tests/support/RunZoofold.h"
#include "tools/zelka-dev/ZelkaDevServer.h"

namespace revenue_run_test {

using nlohmann::json;

class RevenueRunTest : public ::testing::Test {
  protected:
    void SetUp() override { dev.Start({}); }

    [[nodiscard]] std::string Data() const { return " --data-dir '" + dir.Path().string() + "'"; }
    testing_support::RunResult Run(const std::string& what) {
        const auto sandbox = dir.Path().parent_path() / (dir.Path().filename().string() + ".json");
        std::ofstream(sandbox) << json{{"servers", {{"impressionEndpoint", dev.Url("/")}}}}.dump();
        return testing_support::RunZoofold("--headless --settle-network" + Data() + " --sandbox '" +
                                           sandbox.string() + "' " + what);
    }
    // The impressions the ad network reported, by the vendor record.
    std::vector<json> NetworkImpressions() {
        std::vector<json> out;
        std::istringstream lines(
            testing_support::RunZoofold("events --vendor ironsource" + Data()).out);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("\tonImpressionDataReady\t") == std::string::npos) continue;
            out.push_back(json::parse(line.substr(line.rfind('\t') + 1)));
        }
        return out;
    }
    std::vector<json> Delivered() {
        std::vector<json> out;
        for (const json& line : dev.Record())
            if (line.value("kind", "") == "impression-data") out.push_back(line["body"]);
        return out;
    }

    testing_support::TempDir dir{"zoofold-revenue-run"};
    zelka_dev::ZelkaDevServer dev;
};

TEST_F(RevenueRunTest, EveryPaidImpressionOfAPlayReachesTheEndpointOnce) {
    const auto play = Run("--script '" + std::string(ZOOFOLD_SOURCE_DIR) +
                          "/tools/scripts/interstitial-shown.script'");
    ASSERT_EQ(play.status, 0) << play.out;
    // A short second run sends whatever the first left in the stored queue.
    const auto drain = Run("--frames 300");
    ASSERT_EQ(drain.status, 0) << drain.out;

    const std::vector<json> reported = NetworkImpressions();
    ASSERT_GE(reported.size(), 2u) << "the interstitial and at least one banner";
    std::vector<std::string> units;
    for (const json& r : reported) units.push_back(r.value("adUnit", ""));
    EXPECT_NE(std::find(units.begin(), units.end(), "interstitial"), units.end());

    const std::vector<json> delivered = Delivered();
    ASSERT_EQ(delivered.size(), reported.size()) << "one record per impression, none twice";
    double sum = 0;
    for (std::size_t i = 0; i < reported.size(); ++i) {
        SCOPED_TRACE(i);
        // Oldest first, each with the network's own fields.
        EXPECT_EQ(delivered[i].value("adUnit", ""), reported[i].value("adUnit", ""));
        EXPECT_DOUBLE_EQ(delivered[i].value("revenue", -1.0), reported[i].value("revenue", -2.0));
        EXPECT_EQ(delivered[i].value("ad_mediation", ""), "IronSource");
        sum += reported[i].value("revenue", 0.0);
    }
    const std::string prefs = testing_support::RunZoofold("prefs" + Data()).out;
    const auto at = prefs.find("QUILP_LIFETIME_REVENUE");
    ASSERT_NE(at, std::string::npos) << prefs;
    const std::string line = prefs.substr(at, prefs.find('\n', at) - at);
    EXPECT_NEAR(std::stod(line.substr(line.rfind('\t') + 1)), sum, 1e-9) << line;
    EXPECT_EQ(prefs.find("MP_IMP_LIST\t"), std::string::npos) << "the queue is empty: " << prefs;
}

}  // namespace revenue_run_test
