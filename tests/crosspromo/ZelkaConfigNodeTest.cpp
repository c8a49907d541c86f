// The connector's settings node: its defaults, every field read from the configuration under
// "CrossPromo.Zelka", and the upgrade of the plain development address (a run's local server is
// put into the configuration by the runner: tests/app/CrossPromoRunTest.cpp).
#include <gtest/gtest.h>

#include <memory>

#include "crosspromo/zelka/ZelkaConfigNode.h"
#include "framework/config/Config.h"
#include "framework/config/PropertyTree.h"

namespace zelka_config_test {

using tessary::ZelkaConfigNode;

// Checks the connector's settings in three states: freshly built, filled from a configuration
// tree, and upgraded. The configuration finds the node by its key and gives back a typed object,
// falling back to the defaults when the tree has no such node. The upgrade works on the object
// alone, rewriting the service address in place and returning whether it did.
TEST(ZelkaConfigNodeTest, DefaultsPointAtTheDevelopmentServerAndAskForEveryUnit) {
    const ZelkaConfigNode node;
    EXPECT_EQ(node.Key(), "CrossPromo.Zelka");
    EXPECT_EQ(node.serviceUrl, ZelkaConfigNode::DevelopmentServiceUrl);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // address begins with https.
    EXPECT_EQ(node.serviceUrl.rfind("https://", 0), 0u);
    EXPECT_EQ(node.editorIdfa, "11122233-0000-0000-0000-000000000000");
    EXPECT_FALSE(node.bannerHtmlContainer.empty());
    EXPECT_TRUE(node.appStoreId.empty() && node.applicationIdentifier.empty());
    EXPECT_FALSE(node.useDifferentAppIdInEditor);
    EXPECT_TRUE(node.queryForBanners && node.queryForEmbeddedSquare && node.queryForInterstitials &&
                node.queryForRewarded);
}

// Most values differ from their defaults, so a field that was not read would show. Three query
// flags are turned off; queryForInterstitials is given as true, which is also its default.
TEST(ZelkaConfigNodeTest, EveryFieldIsReadFromTheConfiguration) {
    tessary::Config config(tessary::PropertyTree::Parse(R"({"CrossPromo.Zelka":{
        "serviceUrl":"https://zelka.example:9443/base?k=1","appStoreId":"123",
        "useDifferentAppIdInEditor":true,"applicationIdentifier":"com.x","editorIdfa":"e",
        "bannerHtmlContainer":"https://content.example/b.html","queryForBanners":false,
        "queryForEmbeddedSquare":false,"queryForInterstitials":true,"queryForRewarded":false}})"));
    const auto node = config.GetDeserializedPropertyTree<ZelkaConfigNode>(ZelkaConfigNode::NodeKey);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->serviceUrl, "https://zelka.example:9443/base?k=1");
    EXPECT_EQ(node->appStoreId, "123");
    EXPECT_TRUE(node->useDifferentAppIdInEditor);
    EXPECT_EQ(node->applicationIdentifier, "com.x");
    EXPECT_EQ(node->editorIdfa, "e");
    EXPECT_EQ(node->bannerHtmlContainer, "https://content.example/b.html");
    EXPECT_FALSE(node->queryForBanners);
    EXPECT_FALSE(node->queryForEmbeddedSquare);
    EXPECT_TRUE(node->queryForInterstitials);
    EXPECT_FALSE(node->queryForRewarded);

    // Without a node of its own the defaults apply.
    tessary::Config empty;
    // The result is used without a check, as a missing node must still give an object.
    EXPECT_EQ(
        empty.GetDeserializedPropertyTree<ZelkaConfigNode>(ZelkaConfigNode::NodeKey)->serviceUrl,
        ZelkaConfigNode::DevelopmentServiceUrl);
}

// The match is on the whole address: the same host and port without the final slash stays as it
// is, as does any other http address.
TEST(ZelkaConfigNodeTest, UpgradeMovesOnlyThePlainDevelopmentAddress) {
    const struct {
        const char* before;
        const char* after;
        // The expected return value of the first upgrade.
        bool changed;
    } cases[] = {
        {"http://127.0.0.1:8080/", "https://127.0.0.1:8443/", true},
        {"https://127.0.0.1:8443/", "https://127.0.0.1:8443/", false},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", false},
        {"http://zelka.example/", "http://zelka.example/", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        ZelkaConfigNode node;
        node.serviceUrl = c.before;
        EXPECT_EQ(node.UpgradeVersion(), c.changed) << c.before;
        EXPECT_EQ(node.serviceUrl, c.after);
        // The rewritten address is no longer the one looked for, so repeating the upgrade is
        // harmless.
        EXPECT_FALSE(node.UpgradeVersion()) << "a second upgrade changes nothing";
    }
}

}  // namespace zelka_config_test
