/*
 * Holds the metadata settings as plain members and pairs each with its configuration name through
 * `Fields()`, for the node and for its per-language entries alike. Members keep their initial
 * values until something fills or changes them. The upgrade step is separate from the field list
 * and touches only the report endpoint.
 */
#pragma once
// The application's metadata settings ("core_applicationMetadata"): the document addresses,
// per language, and the store identifiers.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "framework/config/ConfigField.h"
#include "framework/config/ConfigNode.h"

namespace tessary {

// One language's pair of addresses. Both are taken from the matching entry as they stand, so an
// empty one here is used in place of the node's default.
struct LocalizedPrivacyPolicyUrls {
    // Compared without regard to case against the device's language alone, so "de" matches a
    // device set to "de-AT" while an entry "de-AT" does not.
    std::string isoLanguageCode;
    std::string privacyPolicyUrl;
    std::string termsOfServiceUrl;

    // Ties each configuration name to its member; a new member needs a line here to be part of the
    // list.
    static constexpr auto Fields() {
        using L = LocalizedPrivacyPolicyUrls;
        return std::make_tuple(ConfigField("isoLanguageCode", &L::isoLanguageCode),
                               ConfigField("privacyPolicyUrl", &L::privacyPolicyUrl),
                               ConfigField("termsOfServiceUrl", &L::termsOfServiceUrl));
    }
};

class ApplicationMetadataConfigNode : public ConfigNode {
  public:
    // The key under which ApplicationMetadataService asks the configuration for this node.
    static constexpr std::string_view NodeKey = "core_applicationMetadata";
    static constexpr std::string_view NodeName = "Application Metadata Config Node";
    static constexpr std::string_view FullName = "tessary.ApplicationMetadataConfigNode";
    // The attribution-report endpoint of this deployment, and the one earlier builds shipped.
    static constexpr std::string_view DefaultAdvertisingAttributionReportEndpoint =
        "https://attribution.zoofold.example/report";
    static constexpr std::string_view RetiredAdvertisingAttributionReportEndpoint =
        "http://attribution.zoofold.example/report";

    std::int32_t companyIndex = 0;
    // This and the privacy address below are the defaults, used when no localized entry matches
    // the device language.
    std::string termsOfServiceUrl;
    std::string privacyPolicyUrl;
    // Order matters when a language occurs twice: the first matching entry wins.
    std::vector<LocalizedPrivacyPolicyUrls> localizedUrls;
    std::string advertisingAttributionReportEndpoint{DefaultAdvertisingAttributionReportEndpoint};
    std::string appStoreId;

    [[nodiscard]] std::string_view Key() const override { return NodeKey; }

    // Replaces the retired endpoint by the current one; true when it changed the node.
    bool UpgradeVersion() {
        // Only an exact match is replaced, so a custom or empty endpoint is kept. A second call
        // finds the current endpoint and returns false.
        if (advertisingAttributionReportEndpoint != RetiredAdvertisingAttributionReportEndpoint)
            return false;
        advertisingAttributionReportEndpoint = DefaultAdvertisingAttributionReportEndpoint;
        return true;
    }

    static constexpr auto Fields() {
        using N = ApplicationMetadataConfigNode;
        return std::make_tuple(ConfigField("companyIndex", &N::companyIndex),
                               ConfigField("termsOfServiceUrl", &N::termsOfServiceUrl),
                               ConfigField("privacyPolicyUrl", &N::privacyPolicyUrl),
                               ConfigField("localizedUrls", &N::localizedUrls),
                               ConfigField("advertisingAttributionReportEndpoint",
                                           &N::advertisingAttributionReportEndpoint),
                               ConfigField("appStoreId", &N::appStoreId));
    }
};

}  // namespace tessary
