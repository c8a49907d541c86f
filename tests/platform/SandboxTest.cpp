// The sandbox file: every field read, defaults for what is left out, and each fault named by
// its field (or by the file) so a bad file is refused before anything starts.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/sandbox/Sandbox.h"
#include "tests/support/EngineFixture.h"

namespace {

using platform::ParseSandbox;
using platform::SandboxError;

// One document fills each section, mostly with values that differ from the defaults the next test
// pins (de and AT against en and US, tiktok against organic), so a field the parser skipped would
// show its default here and fail.
TEST(SandboxTest, AFullFileSetsTheDeviceAndTheStandIns) {
    // The raw string lets the JSON keep its quotes unescaped; the text runs up to the closing
    // parenthesis and quote.
    const auto s = ParseSandbox(R"({
      "device": {"language": "de", "region": "AT", "culture": "de-AT", "advertisingId": "abc",
                 "limitAdTracking": true, "tablet": true, "memoryMb": 2048,
                 "installedPackages": ["com.facebook.lite"], "advertisingIdLatencySeconds": 0},
      "remoteConfig": {"values": {"TESTER_GUI_ON": "TRUE", "CORE_CONFIG_DIFF": {"consent": {}},
                                  "LEVEL": 3, "FLAG": false},
                       "latencySeconds": 2.5, "initializeLatencySeconds": 0.25, "failure": true,
                       "neverAnswers": false},
      "adNetwork": {"interstitial": {"fillRate": 0.5, "latencySeconds": 2, "revenue": 0.05},
                    "banner": {"fillRate": 0}, "cappedPlacements": ["Main"],
                    "bannerLoadFailures": 2, "initLatencySeconds": 1, "closeDelaySeconds": 4,
                    "rewardedSeconds": 10, "seed": 7},
      "attribution": {"result": "tiktok", "campaign": "winter", "delaySeconds": 4, "failure": true},
      "social": {"initLatencySeconds": 0.5},
      "servers": {"crossPromo": "http://127.0.0.1:1", "impressionEndpoint": "https://127.0.0.1:2",
                  "caBundle": "/tmp/ca.pem", "assetHost": "kept"}
    })");
    EXPECT_EQ(s.device.language, "de");
    EXPECT_EQ(s.device.region, "AT");
    EXPECT_EQ(s.device.Culture(), "de-AT");
    EXPECT_EQ(s.device.advertisingId, "abc");
    EXPECT_TRUE(s.device.limitAdTracking);
    EXPECT_TRUE(s.device.tablet);
    EXPECT_EQ(s.device.memoryMb, 2048);
    // Comparing whole vectors checks length and order as well as the one name.
    EXPECT_EQ(s.device.installedPackages, std::vector<std::string>{"com.facebook.lite"});
    // Zero is a legal latency, and it has to be told apart from a missing field, which would give
    // 0.05.
    EXPECT_DOUBLE_EQ(s.device.advertisingIdLatencySeconds, 0.0);
    EXPECT_DOUBLE_EQ(s.remoteConfig.initializeLatencySeconds, 0.25);
    EXPECT_DOUBLE_EQ(s.social.initLatencySeconds, 0.5);
    // A text value is stored as it stands, without its JSON quotes.
    EXPECT_EQ(s.remoteConfig.values.at("TESTER_GUI_ON"), "TRUE");
    // A value that is not a text is stored as its compact JSON: the object loses the space after
    // its colon, the number 3 becomes "3" and false becomes "false". Null is the exception and is
    // refused, as the fault table shows.
    EXPECT_EQ(s.remoteConfig.values.at("CORE_CONFIG_DIFF"), R"({"consent":{}})");
    EXPECT_EQ(s.remoteConfig.values.at("LEVEL"), "3");
    EXPECT_EQ(s.remoteConfig.values.at("FLAG"), "false");
    EXPECT_DOUBLE_EQ(s.remoteConfig.latencySeconds, 2.5);
    EXPECT_TRUE(s.remoteConfig.failure);
    EXPECT_DOUBLE_EQ(s.adNetwork.interstitial.fillRate, 0.5);
    // The file says 2, not 2.0: a whole number is accepted where a fraction is allowed.
    EXPECT_DOUBLE_EQ(s.adNetwork.interstitial.latencySeconds, 2.0);
    EXPECT_DOUBLE_EQ(s.adNetwork.interstitial.revenue, 0.05);
    // Both ends of the fill-rate range are inclusive. Here 0 is kept, while 1.5 is refused in the
    // fault table.
    EXPECT_DOUBLE_EQ(s.adNetwork.banner.fillRate, 0.0);
    EXPECT_DOUBLE_EQ(s.adNetwork.rewarded.fillRate, 1.0);  // an absent type keeps its defaults
    EXPECT_EQ(s.adNetwork.cappedPlacements, std::vector<std::string>{"Main"});
    EXPECT_EQ(s.adNetwork.bannerLoadFailures, 2);
    EXPECT_DOUBLE_EQ(s.adNetwork.initLatencySeconds, 1.0);
    EXPECT_DOUBLE_EQ(s.adNetwork.closeDelaySeconds, 4.0);
    EXPECT_DOUBLE_EQ(s.adNetwork.rewardedSeconds, 10.0);
    // The unsigned literal keeps the comparison between operands of the same signedness.
    EXPECT_EQ(s.adNetwork.seed, 7u);
    EXPECT_EQ(s.attribution.result, "tiktok");
    EXPECT_EQ(s.attribution.campaign, "winter");
    EXPECT_DOUBLE_EQ(s.attribution.delaySeconds, 4.0);
    EXPECT_TRUE(s.attribution.failure);
    // The three accessors give the settings the program uses; the lookups below read the same
    // section by its raw keys.
    EXPECT_EQ(s.CrossPromoUrl(), "http://127.0.0.1:1");
    EXPECT_EQ(s.ImpressionEndpointUrl(), "https://127.0.0.1:2");
    EXPECT_EQ(s.CaBundle(), "/tmp/ca.pem");
    EXPECT_EQ(s.servers["crossPromo"], "http://127.0.0.1:1");
    // This key is read back only through the raw section, so the parser has to carry it along and
    // not just the three settings that have accessors.
    EXPECT_EQ(s.servers["assetHost"], "kept");
}

// An object without fields must parse and yield a complete device, since every section is
// optional.
TEST(SandboxTest, AnEmptyFileIsTheBuiltInDevice) {
    const auto s = ParseSandbox("{}");
    EXPECT_EQ(s.device.language, "en");
    EXPECT_EQ(s.device.region, "US");
    // With no culture in the file, it is built from language and region: en and US give en-US.
    EXPECT_EQ(s.device.Culture(), "en-US");
    // The identifier and the delays below are checked only for being present or positive, so their
    // exact defaults can change without touching this test.
    EXPECT_FALSE(s.device.advertisingId.empty());
    EXPECT_FALSE(s.device.limitAdTracking);
    EXPECT_TRUE(s.remoteConfig.values.empty());
    EXPECT_FALSE(s.remoteConfig.failure);
    EXPECT_FALSE(s.remoteConfig.neverAnswers);
    EXPECT_GT(s.remoteConfig.latencySeconds, 0.0);
    EXPECT_EQ(s.attribution.result, "organic");
    EXPECT_FALSE(s.attribution.failure);
    EXPECT_GT(s.attribution.delaySeconds, 0.0);
    // No server settings: the shipped addresses and the system's trust.
    EXPECT_EQ(s.CrossPromoUrl(), "");
    EXPECT_EQ(s.ImpressionEndpointUrl(), "");
    EXPECT_EQ(s.CaBundle(), "");
}

// Null is a meaningful value for the language: it turns the locale off. A number in the same place
// is a fault, so the parser must test for null before it tests for a text.
TEST(SandboxTest, ANullLanguageIsADeviceWithoutALocale) {
    EXPECT_FALSE(ParseSandbox(R"({"device": {"language": null}})").device.hasLocale);
    EXPECT_TRUE(ParseSandbox(R"({"device": {"language": "fr"}})").device.hasLocale);
}

// Each row is a whole document with a single fault, paired with the start of the message it must
// produce. The path in the message is the chain of keys down to the faulty field, such as
// adNetwork.interstitial.fillRate.
TEST(SandboxTest, FaultsNameTheirField) {
    struct Case {
        // Plain pointers are enough because the rows hold string literals, which live as long as
        // the program.
        const char* text;
        // Only the beginning of the message, so a row may stop at "expected" and leave the rest of
        // the wording free.
        const char* fault;
    };
    // The rows cover wrong types, values out of range, unknown fields and text that does not
    // parse. An unknown key at the top level has no section to be named after, so it is reported
    // under "sandbox". The number 1E400 is well-formed but too large for a double, and it counts
    // as invalid JSON instead of becoming infinity.
    const Case cases[] = {
        {R"({"device": {"language": 5}})", "device.language: expected a text"},
        {R"({"device": {"language": ""}})", "device.language: must not be empty"},
        {R"({"device": {"limitAdTracking": "yes"}})",
         "device.limitAdTracking: expected true or false"},
        {R"({"device": {"memoryMb": 1.5}})", "device.memoryMb: expected a whole number"},
        {R"({"device": {"memoryMb": -1}})", "device.memoryMb: expected a whole number"},
        {R"({"device": {"colour": "red"}})", "device.colour: unknown field"},
        {R"({"device": {"installedPackages": "com.facebook.lite"}})",
         "device.installedPackages: expected a list of package names"},
        {R"({"device": {"installedPackages": ["com.facebook.lite", 1]}})",
         "device.installedPackages: expected a list of package names"},
        {R"({"device": []})", "device: expected an object"},
        {R"({"remoteConfig": {"values": []}})", "remoteConfig.values: expected an object"},
        {R"({"remoteConfig": {"values": {"K": null}}})", "remoteConfig.values.K: expected a text"},
        {R"({"remoteConfig": {"latencySeconds": -1}})",
         "remoteConfig.latencySeconds: expected a number"},
        {R"({"remoteConfig": {"failure": 1}})", "remoteConfig.failure: expected true or false"},
        {R"({"remoteConfig": {"initializeLatencySeconds": -0.1}})",
         "remoteConfig.initializeLatencySeconds: expected a number"},
        {R"({"device": {"advertisingIdLatencySeconds": "0"}})",
         "device.advertisingIdLatencySeconds: expected a number"},
        {R"({"social": {"initLatencySeconds": -1}})", "social.initLatencySeconds: expected"},
        {R"({"social": {"latency": 1}})", "social.latency: unknown field"},
        {R"({"social": 1})", "social: expected an object"},
        {R"({"adNetwork": {"interstitial": {"fillRate": 1.5}}})",
         "adNetwork.interstitial.fillRate: expected a number from 0 to 1"},
        {R"({"adNetwork": {"rewarded": {"latency": 1}}})",
         "adNetwork.rewarded.latency: unknown field"},
        {R"({"adNetwork": {"banner": {"revenue": -1}}})", "adNetwork.banner.revenue: expected"},
        {R"({"adNetwork": {"banner": 1}})", "adNetwork.banner: expected an object"},
        {R"({"adNetwork": {"cappedPlacements": ["a", 1]}})",
         "adNetwork.cappedPlacements: expected a list of texts"},
        {R"({"adNetwork": {"bannerLoadFailures": -2}})", "adNetwork.bannerLoadFailures: expected"},
        {R"({"adNetwork": {"seed": "x"}})", "adNetwork.seed: expected a whole number"},
        {R"({"adNetwork": {"closeDelaySeconds": -1}})", "adNetwork.closeDelaySeconds: expected"},
        {R"({"adNetwork": {"fillRate": 0.5}})", "adNetwork.fillRate: unknown field"},
        {R"({"attribution": {"result": 1}})", "attribution.result: expected a text"},
        {R"({"attribution": {"result": ""}})", "attribution.result: must not be empty"},
        {R"({"attribution": {"delaySeconds": "1"}})",
         "attribution.delaySeconds: expected a number"},
        {R"({"attribution": {"failure": null}})", "attribution.failure: expected true or false"},
        {R"({"attribution": {"source": "x"}})", "attribution.source: unknown field"},
        {R"({"ads": {}})", "sandbox.ads: unknown field"},
        {R"({"servers": "x"})", "servers: expected an object"},
        {R"({"servers": {"crossPromo": 5}})", "servers.crossPromo: expected a text"},
        {R"({"servers": {"crossPromo": "127.0.0.1:80"}})",
         "servers.crossPromo: expected an http or https address"},
        {R"({"servers": {"impressionEndpoint": "file:///etc/passwd"}})",
         "servers.impressionEndpoint: expected an http or https address"},
        {R"({"servers": {"caBundle": false}})", "servers.caBundle: expected a text"},
        {R"([1, 2])", "expected a JSON object"},
        {R"({"device": )", "not valid JSON"},
        {"", "not valid JSON"},
        {R"({"remoteConfig": {"latencySeconds": 1E400}})", "not valid JSON"},
    };
    for (const auto& c : cases) {
        // All rows share the same assertions, so the trace is what tells which document failed.
        SCOPED_TRACE(c.text);
        // A try block is used in place of EXPECT_THROW because the message has to be checked, not
        // just the type. An exception of another type is not caught here and fails the test.
        try {
            (void)ParseSandbox(c.text);
            // Reached only when the parser returned normally. The failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const SandboxError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.fault)) << e.what();
        }
    }
}

// Loading adds the path in front of the parser's own message, giving "<path>: device.language:
// expected a text", so both the file and the field can be found from one line.
TEST(SandboxTest, FileFaultsNameTheFile) {
    testing_support::TempDir dir;
    const auto good = dir.Path() / "good.json";
    const auto bad = dir.Path() / "bad.json";
    // The stream is a temporary, destroyed at the end of the statement; that flushes and closes
    // the file before it is loaded below.
    std::ofstream(good) << R"({"device": {"language": "fr"}})";
    std::ofstream(bad) << R"({"device": {"language": true}})";
    EXPECT_EQ(platform::LoadSandbox(good).device.language, "fr");
    // These members own their contents, unlike the literals in the table above, because the paths
    // and messages are built at run time from the temporary directory.
    struct Case {
        std::filesystem::path file;
        std::string fault;
    };
    // A readable file with a fault, a path that does not exist, and a directory. The directory
    // matters because on Linux a file stream can open one and fail only when it reads, so checking
    // the open alone would not be enough.
    const Case cases[] = {
        {bad, bad.string() + ": device.language: expected a text"},
        {dir.Path() / "missing.json", (dir.Path() / "missing.json").string() + ": cannot be read"},
        {dir.Path(), dir.Path().string() + ": cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        try {
            (void)platform::LoadSandbox(c.file);
            ADD_FAILURE() << "accepted";
        } catch (const SandboxError& e) {
            // The match starts at the first character, so the path must come before the field
            // name.
            EXPECT_TRUE(std::string(e.what()).starts_with(c.fault)) << e.what();
        }
    }
}

}  // namespace
