/*
 * Turns small "CoreAssets" JSON documents into config nodes and checks their defaults, the lookup
 * of resources, variants and servers, and how a patch reaches a node already handed out. Most
 * tests build a private Config through the fixture's helper; the patch test ships the document and
 * goes through ConfigTools, because patches act on that shared configuration. The list of default
 * variants is reached through static calls and outlives a single lookup, so a test that fills it
 * has to clear it again.
 */
#include "assets/config/AssetsConfigNode.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "assets/config/AssetsDefaultVariants.h"
#include "assets/config/AssetsSelectorAttributes.h"
#include "framework/config/Config.h"
#include "framework/config/ConfigTools.h"
#include "tests/framework/ConfigTestFixture.h"

namespace tessary {
namespace {

using engine::LogLevel;
using testing_support::ConfigFixture;

// The entries are chosen for contrast: "single" and "Single" differ in case alone, and "quality"
// has variants but no default one. Its variants cover no custom server (A), one with an empty url
// (B) and one with its own url (C).
constexpr std::string_view Document = R"({"CoreAssets":{
  "timeout": 1000,
  "serverConfig": {"url": "https://cdn.example.com/"},
  "resources": [
    {"identifier": "single", "defaultVariant": {"serverRelativePath": "single.bundle", "requiredVersion": 3}},
    {"identifier": "quality", "variants": [
      {"identifier": "A", "serverRelativePath": "qa"},
      {"identifier": "B", "serverRelativePath": "qb", "customServerConfig": {"url": ""}},
      {"identifier": "C", "serverRelativePath": "qc", "customServerConfig": {"url": "https://own/"}}]},
    {"identifier": "Single", "defaultVariant": {"serverRelativePath": "upper"}}
  ]}})";

class AssetsConfigNodeTest : public ConfigFixture {
  public:
    // The Config is kept in the fixture so that it lives beside the returned node; a second call
    // in the same test replaces it.
    std::shared_ptr<AssetsConfigNode> Node(std::string_view document = Document) {
        config_ = std::make_shared<Config>(PropertyTree::Parse(document));
        return config_->GetDeserializedPropertyTree<AssetsConfigNode>(AssetsConfigNode::NodeKey);
    }

  private:
    std::shared_ptr<Config> config_;
};

TEST_F(AssetsConfigNodeTest, ReadsTheNodeWithItsDefaults) {
    const auto node = Node();
    EXPECT_EQ(node->Key(), "CoreAssets");
    EXPECT_EQ(node->timeout, 1000);
    // The document does not set the retention, so 7 is the built-in default, while the 1000 above
    // replaces the default time-out of 60000.
    EXPECT_EQ(node->temporaryResourcesRetention, 7);
    ASSERT_EQ(node->resources.size(), 3u);
    const AssetsResource& single = node->FindResource("single");
    EXPECT_FALSE(single.HasVariants());
    EXPECT_EQ(single.defaultVariant.requiredVersion, 3u);
    EXPECT_EQ(single.defaultVariant.versionInStreamingAssets, 1u);
    EXPECT_EQ(node->FindResource("Single").defaultVariant.serverRelativePath, "upper")
        << "identifiers differing in case are different resources";
    // "SINGLE" matches neither spelling. A failed lookup throws, which is what lets callers bind
    // the result to a reference without a null check.
    EXPECT_THROW(static_cast<void>(node->FindResource("SINGLE")), std::invalid_argument);
    try {
        static_cast<void>(node->FindResource("nope"));
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Could not find resource named \"nope\" in Assets config.");
    }
}

TEST_F(AssetsConfigNodeTest, AMissingKeyGivesDefaultsAndOneInfoLine) {
    const auto node = Node(R"({"other":{}})");
    EXPECT_EQ(node->timeout, 60000);
    EXPECT_TRUE(node->resources.empty());
    // A missing key counts as a normal state: the node is still created, and the one trace of it
    // is a single info line.
    EXPECT_EQ(Count(LogLevel::Info,
                    "Could not find property tree data under CoreAssets. Defaulting values!"),
              1u);
    EXPECT_EQ(Log().Count(LogLevel::Warning), 0u);
    EXPECT_EQ(Log().Count(LogLevel::Error), 0u);
}

TEST_F(AssetsConfigNodeTest, VariantSelection) {
    const auto node = Node();
    const AssetsResource& single = node->FindResource("single");
    const AssetsResource& quality = node->FindResource("quality");

    // Comparing addresses shows that the result refers to the resource's own member, not to a
    // copy.
    EXPECT_EQ(&single.GetVariant(), &single.defaultVariant) << "with an empty default list";
    EXPECT_THROW(static_cast<void>(quality.GetVariant()), std::invalid_argument);

    // C goes in before B, and B twice. The resource lists A, B, C, so B is its first variant found
    // among the defaults. The list keeps duplicates, hence the size of 3.
    AssetsDefaultVariants::AddDefaultVariant("C");
    AssetsDefaultVariants::AddDefaultVariant("B");
    AssetsDefaultVariants::AddDefaultVariant("B");
    EXPECT_EQ(quality.GetVariant().identifier, "B") << "the resource's order decides";
    EXPECT_EQ(AssetsDefaultVariants::GetDefaultVariants().size(), 3u);
    // Clearing serves the next check and also keeps these names out of tests that run later in the
    // process.
    AssetsDefaultVariants::Clear();
    try {
        static_cast<void>(quality.GetVariant());
        ADD_FAILURE();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(),
                     "Resource with identifier \"quality\" contains at least one variant. None "
                     "from default variants were found. Use GetVariant with variantName instead.");
    }

    EXPECT_EQ(quality.GetVariant(std::string_view("C")).serverRelativePath, "qc");
    try {
        // An empty name is looked up like any other and is not taken to mean "no name given".
        static_cast<void>(quality.GetVariant(std::string_view("")));
        ADD_FAILURE() << "the default variant is never returned by name";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(),
                     "Variant with identifier \"\" does not exist in \"quality\" resource.");
    }
    EXPECT_THROW(static_cast<void>(single.GetVariant(std::string_view(""))), std::invalid_argument);

    // Without variants the list holds one pointer, to the default variant; with variants it holds
    // just those.
    ASSERT_EQ(single.GetVariants().size(), 1u);
    EXPECT_EQ(single.GetVariants()[0], &single.defaultVariant);
    EXPECT_EQ(quality.GetVariants().size(), 3u);
}

TEST_F(AssetsConfigNodeTest, ServersAndRetention) {
    const auto node = Node();
    const AssetsResource& quality = node->FindResource("quality");
    EXPECT_EQ(node->GetServerConfig(quality.variants[0]).url, "https://cdn.example.com/");
    EXPECT_EQ(node->GetServerConfig(quality.variants[1]).url, "https://cdn.example.com/")
        << "a custom server with an empty url uses the node's";
    EXPECT_EQ(node->GetServerConfig(quality.variants[2]).url, "https://own/");

    EXPECT_EQ(node->TemporaryResourcesRetentionTimeSpan(), std::chrono::hours(7 * 24));
    // The first call has already computed 7 * 24 = 168 hours, so the new value of 1 has no effect
    // on the result.
    node->temporaryResourcesRetention = 1;
    EXPECT_EQ(node->TemporaryResourcesRetentionTimeSpan(), std::chrono::hours(7 * 24))
        << "computed on first use, then kept";
}

TEST_F(AssetsConfigNodeTest, APatchUpdatesTheLiveNodeInPlace) {
    ShipDocument(Document);
    const auto node = ConfigTools::LoadConfig()->GetDeserializedPropertyTree<AssetsConfigNode>(
        AssetsConfigNode::NodeKey);
    // The patch names the time-out alone. The node was fetched before it, so reading 5 through the
    // old pointer proves the update in place, and the options below show that the resources were
    // kept.
    ConfigTools::ApplyPatch(R"({"CoreAssets":{"timeout":5}})", false);
    EXPECT_EQ(node->timeout, 5);
    EXPECT_EQ(AssetsResourceSelectorAttribute::GetOptions(),
              (std::vector<std::string>{"single", "quality", "Single"}));
    EXPECT_TRUE(AssetsResourceVariantSelectorAttribute::GetOptions().empty());

    // The second node type is the same node.
    const auto config = ConfigTools::LoadConfig();
    // A new Config over the patched tree has to deserialize again, so 5 instead of 1000 shows that
    // the patch reached the tree too.
    const auto asDerived =
        std::make_shared<Config>(config->Tree())
            ->GetDeserializedPropertyTree<AssetsConfig>(AssetsConfigNode::NodeKey);
    EXPECT_EQ(asDerived->timeout, 5);
    EXPECT_EQ(asDerived->resources.size(), 3u);
}

}  // namespace
}  // namespace tessary
