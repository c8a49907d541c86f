// The device locale from the platform's parts, with its fallbacks, and the document addresses
// chosen by the device language.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "metadata/ApplicationMetadataService.h"
#include "metadata/SystemLocaleProvider.h"
#include "tests/support/EngineFixture.h"

namespace {

using namespace tessary;

class LocaleTest : public testing_support::EngineFixture {};

TEST_F(LocaleTest, PlatformLocaleBuildsCultureAndRegionWithFallbacks) {
    // The fallback region depends on the machine running the test, so the expected value is read
    // here rather than written as a constant.
    const std::string current = RegionInfo::CurrentRegion().Name();
    const struct {
        std::optional<SystemLocaleProvider::PlatformLocale> locale;
        std::string culture;
        std::string region;
    } cases[] = {
        {SystemLocaleProvider::PlatformLocale{"de", "AT"}, "de-AT", "AT"},
        {SystemLocaleProvider::PlatformLocale{"pt", "BR"}, "pt-BR", "BR"},
        // A country that is no region: the process's region, the culture from the language.
        {SystemLocaleProvider::PlatformLocale{"de", "XX"}, "de", current},
        {SystemLocaleProvider::PlatformLocale{"de", ""}, "de", current},
        // A language that is none: the invariant culture.
        {SystemLocaleProvider::PlatformLocale{"zz9", "AT"}, "", "AT"},
        // No locale at all: the process's culture and region.
        {std::nullopt, CultureInfo::CurrentCulture().Name(), current},
    };
    // Each call replaces the whole earlier result: the row without a locale follows one with
    // region AT, yet must give the process's own values. Culture and region fall back separately,
    // so an unknown country still keeps "de" and an unknown language still keeps "AT".
    for (const auto& c : cases) {
        SystemLocaleProvider::InitializeFrom(c.locale);
        const std::string label = c.locale ? c.locale->language + "_" + c.locale->country : "none";
        EXPECT_EQ(SystemLocaleProvider::CultureInfo().Name(), c.culture) << label;
        EXPECT_EQ(SystemLocaleProvider::RegionInfo().Name(), c.region) << label;
    }
    SystemLocaleProvider::InitializeFrom(SystemLocaleProvider::PlatformLocale{"de", "AT"});
    EXPECT_EQ(SystemLocaleProvider::CultureInfo().TwoLetterISOLanguageName(), "de");
    // The invariant culture has an empty name, as the "zz9" row expects, but its two-letter
    // language is "iv", so the two cannot be used in place of each other.
    EXPECT_EQ(CultureInfo::InvariantCulture().TwoLetterISOLanguageName(), "iv");
}

TEST(ApplicationMetadata, AddressesFollowTheDeviceLanguageIgnoringCase) {
    ApplicationMetadataConfigNode node;
    node.privacyPolicyUrl = "https://x/pp";
    node.termsOfServiceUrl = "https://x/tos";
    // One entry is in upper case on purpose: a lookup for "de" must still find "DE".
    node.localizedUrls = {{"DE", "https://x/de/pp", "https://x/de/tos"},
                          {"en", "https://x/en/pp", "https://x/en/tos"}};
    ApplicationMetadataConfigNode empty;
    const struct {
        const ApplicationMetadataConfigNode* node;
        const char* language;
        bool privacy;
        bool mobile;
        const char* url;
    } cases[] = {{&node, "de", true, false, "https://x/de/pp"},
                 {&node, "de", false, true, "https://x/de/tos?layout=mobile"},
                 {&node, "en", true, true, "https://x/en/pp?layout=mobile"},
                 {&node, "pt", true, false, "https://x/pp"},
                 {&node, "pt", false, false, "https://x/tos"},
                 {&empty, "de", true, false, ""},
                 {&empty, "de", false, true, "?layout=mobile"}};
    // The language picks the entry, `privacy` picks one of its two addresses, and `mobile` adds
    // the layout query. For example, "de" with privacy off and mobile on gives the German terms
    // address followed by "?layout=mobile". A language without an entry, such as "pt", gets the
    // node's general addresses.
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationMetadataService::LookUp(*c.node, c.language, c.privacy, c.mobile),
                  c.url)
            << c.language << c.privacy << c.mobile;
}

TEST(ApplicationMetadata, UpgradeReplacesOnlyTheRetiredEndpoint) {
    ApplicationMetadataConfigNode node;
    // A node with its initial values has nothing to upgrade. The result says whether the node was
    // changed, so a caller can tell if there is something new to keep.
    EXPECT_FALSE(node.UpgradeVersion());
    node.advertisingAttributionReportEndpoint =
        ApplicationMetadataConfigNode::RetiredAdvertisingAttributionReportEndpoint;
    EXPECT_TRUE(node.UpgradeVersion());
    EXPECT_EQ(node.advertisingAttributionReportEndpoint,
              ApplicationMetadataConfigNode::DefaultAdvertisingAttributionReportEndpoint);
}

}  // namespace
